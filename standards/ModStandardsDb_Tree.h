#pragma once
// The tree of standards in a set: reads, adding and editing, deleting, moving and renumbering.
//
// Conventions shared by every operation here:
// - A parent argument that is the empty text stands for the top level of the set (Parent_ID IS NULL).
// - Positions (HeadingID) are stored as text and compared as integers; a stored value outside the 32-bit range
//   reads clamped to it, never wrapped.
// - Walks up the Parent_ID links stop at the first standard they have already seen, so a loop of links imported
//   from a file ends the walk instead of running for ever.
// - Every write operation either commits all its work or rolls the connection back and reports failure. As with
//   every write of the store, a commit or rollback ends all pending work of the shared connection.
#include "standards/ModStandardsDb.h"

#include <QList>
#include <QString>
#include <optional>

namespace ModStandardsDb {

// ---- Reads --------------------------------------------------------------------------------------------------
// The ones that pass exceptions on raise NilObjectException when there is no connection.

// Number of direct children; 0 on any failure.
qint32 GetChildCount(const QString& standardId);
// The standard's row; std::nullopt when the lookup failed, a record of defaults when no row has the ID.
// Exceptions pass on.
std::optional<DatabaseStandard> GetDatabaseStandardForId(const QString& standardId);
// The Position; 0 when the lookup failed or no row has the ID. Exceptions pass on.
qint32 GetHeadingId(const QString& standardId);
// Positions from the top-level ancestor down to the standard; empty for the empty ID. Exceptions pass on.
QList<qint32> GetHeadingIdChainForId(const QString& standardId);
// Highest Position in the sibling group; 0 when it is empty or on any failure.
qint32 GetHighestHeadingPositionForId(const QString& setId, const QString& parentId);
// ID of the sibling with the highest Position; "" when there is none or on any failure.
QString GetLastChildForParent(const QString& setId, const QString& parentId);
// Depth, 1 for a top-level standard (and for an ID that no row has). Exceptions pass on.
qint32 GetLevelForId(const QString& standardId);
// ID of the sibling added last (latest LastUpdated); "" when there is none. Exceptions pass on.
QString GetNewestChild(const QString& setId, const QString& parentId);
// The parent's ID; "" for a top-level standard and on any failure.
QString GetParentId(const QString& standardId);
// The sibling whose stored HeadingID text is the decimal text of position; std::nullopt when there is none or
// on any failure.
std::optional<DatabaseStandard> GetStandardAtHeadingIdForParent(const QString& setId, const QString& parentId,
                                                                 qint32 position);

// ---- Adding and editing -------------------------------------------------------------------------------------

// The title of a standard: the prefix as given followed by the number, or the number alone when the prefix is
// only white space.
QString TitleForPrefixAndNumber(const QString& prefix, const QString& number);
// Adds a standard after the last one of the set's top level and commits; its new ID, or "" (rolled back).
QString AddRoot(const QString& setId, const QString& prefix, const QString& number, const QString& content);
// Adds a standard after the parent's last child and commits; its new ID, or "" (rolled back).
QString AddChild(const QString& setId, const QString& parentId, const QString& prefix, const QString& number,
                 const QString& content);
// Stores new texts of a standard and commits; false (rolled back) when the update failed. An ID that no row has
// changes nothing and gives true.
bool UpdateStandard(const QString& standardId, const QString& prefix, const QString& number, const QString& content);

// ---- Deleting and moving ------------------------------------------------------------------------------------

// Deletes the standard with all its descendants. outermost: close the gap in its sibling group and commit (what
// every caller outside the store passes). The number of standards deleted, or 0 when anything failed, in which
// case the connection has been rolled back and nothing is deleted.
qint32 DeleteStandardWithChildren(const QString& standardId, bool outermost = true);
// Rewrites the Positions of a sibling group as 1..n in their integer order. ownTransaction: begin and commit
// here; otherwise the work joins the pending transaction. On failure rolls the connection back and gives false.
bool RepairHeadingIDsForParent(const QString& setId, const QString& parentId, bool ownTransaction);
// Moves a standard under newParentId (empty: top level), next to targetId, and closes the gaps; true when
// committed. A move under the standard itself or one of its descendants is refused (false, nothing changed).
// The descendants move with it and keep their Level values.
bool UpdateParentAndPosition(const QString& setId, const QString& standardId, const QString& newParentId,
                             const QString& targetId);

// ---- Renumbering --------------------------------------------------------------------------------------------

// Recomputes Number and Title (prefix followed by the full number) of every standard reached from the set's top
// level. parentId empty: the whole set, in one transaction of its own. Otherwise the descendants of that
// standard, inside the caller's transaction. False, with the connection rolled back, when anything failed.
bool RenumberAllStandardsForSet(const QString& setId, const QString& parentId = {});
// DeleteStandardWithChildren(standardId) followed by RenumberAllStandardsForSet(setId), storing the same rows, in
// one transaction and one reading of the set: the gap among the deleted standard's siblings is closed while the
// set is read for its numbers. The number of standards deleted; 0 when nothing was deleted (all rolled back). For
// a standard outside the set the two steps run one after the other, and a renumbering that failed after the
// deletion was committed gives the count negated.
qint32 DeleteStandardAndRenumberSet(const QString& setId, const QString& standardId);

} // namespace ModStandardsDb
