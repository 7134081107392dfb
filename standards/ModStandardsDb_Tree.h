#pragma once
// The tree of standards in a set: reads, adding and editing, deleting, moving and renumbering.
//
// Conventions shared by every operation here:
// - A parent argument that is the empty text stands for the top level of the set (Parent_ID IS NULL).
// - Positions (HeadingID) are stored as text and compared as integers; a stored value outside the 32-bit range
//   reads clamped to it, never wrapped.
// - Walks up the Parent_ID links stop at the first standard they have already seen, so a loop of links imported
//   from a file ends the walk instead of running for ever.
// - Every walk and count stays in the set of the standard it starts from: a row of another set whose Parent_ID
//   names one of the set's standards (an orphan there, its own parent deleted) is never counted, listed, numbered,
//   moved or deleted with it, and a parent of another set reads as one that is not stored.
// - Every write operation either commits all its work or rolls the connection back and reports failure. As with
//   every write of the store, a commit or rollback ends all pending work of the shared connection.
#include "standards/ModStandardsDb.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ModStandardsDb {

// ---- Reads --------------------------------------------------------------------------------------------------
// The ones that pass exceptions on raise NilObjectException when there is no connection.

// Number of direct children in the standard's set; 0 on any failure.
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
// The full number of the place position under parentId (empty: the top level): the Positions of the parent's
// chain followed by position, each in its level's format and followed by a point. Exceptions pass on.
QString NumberForPlace(const QString& setId, const QString& parentId, qint32 position);

// ---- Adding and editing -------------------------------------------------------------------------------------

// The title of a standard: the prefix as given followed by the number, or the number alone when the prefix is
// only white space.
QString TitleForPrefixAndNumber(const QString& prefix, const QString& number);
// Adds a standard after the last one of the set's top level and commits; its new ID, or "" (rolled back).
QString AddRoot(const QString& setId, const QString& prefix, const QString& number, const QString& content);
// Adds a standard after the parent's last child and commits; its new ID, or "" (rolled back).
QString AddChild(const QString& setId, const QString& parentId, const QString& prefix, const QString& number,
                 const QString& content);
// Stores new texts of a standard and commits. Gone when no row has the ID any more (found in the update's own
// transaction; nothing written); Failed (rolled back) when a statement failed.
WriteOutcome UpdateStandard(const QString& standardId, const QString& prefix, const QString& number,
                            const QString& content);

// A standard's texts as the standard editor shows and stores them.
struct StandardTexts {
    QString prefix;
    QString number;
    QString content;
    bool operator==(const StandardTexts&) const = default;
};
// The standard editor's save: the texts as the editor opened with them and as edited, each compared with the
// stored one in one transaction (CompareEdit): Changed (nothing written) when any of them is a Conflict, else the
// texts to write are written, with the title when the prefix or number is, and nothing at all when there are none.
// Gone when no row has the ID.
EditOutcome<StandardTexts> EditStandard(const QString& standardId, const StandardTexts& opened,
                                        const StandardTexts& edited);

// What AddStandard did: on Done the new standard's ID and the number stored.
struct AddedStandard {
    WriteOutcome outcome = WriteOutcome::Failed;
    QString id;
    QString number;
};
// Adds a standard after the last one of its sibling group (parentId empty: the set's top level) and commits, in
// one transaction that first finds the set, and the parent among its standards, still stored: Gone when either is not
// (nothing written). The place is the one after the group's highest Position as the file holds it then; number
// std::nullopt: the number of that place (NumberForPlace), so that two standards added at once never share one.
AddedStandard AddStandard(const QString& setId, const QString& parentId, const QString& prefix,
                          const std::optional<QString>& number, const QString& content);

// ---- Deleting and moving ------------------------------------------------------------------------------------

// Deletes the standard with all its descendants. outermost: close the gap in its sibling group and commit (what
// every caller outside the store passes). The number of standards deleted, or 0 when anything failed, in which
// case the connection has been rolled back and nothing is deleted.
qint32 DeleteStandardWithChildren(const QString& standardId, bool outermost = true);
// Rewrites the Positions of a sibling group as 1..n in their integer order. ownTransaction: begin and commit
// here; otherwise the work joins the pending transaction. On failure rolls the connection back and gives false.
bool RepairHeadingIDsForParent(const QString& setId, const QString& parentId, bool ownTransaction);
// What a list showed under one of its rows: nothing (a plain row), a closed folder (its children not shown) or,
// open, these children (in any order). Unknown: the list has not shown the row yet, or shows it without children
// because it is repeated (a loop of parents).
struct ShownChildren {
    enum class Kind { Unknown, None, Closed, Open };
    Kind kind = Kind::Unknown;
    QStringList ids;
};
// The rows of a standard's subtree that a list shows, the standard's own included, by ID.
using ShownSubtree = QHash<QString, ShownChildren>;
// The list's Delete of a standard of the shown set: DeleteStandardAndRenumberSet(setId, standardId) when renumber
// is true, else DeleteStandardWithChildren(standardId). Whether the standard is still stored is found in the
// same transaction as the deletion: Gone when no row of the set has the ID (nothing written). With shown: Changed, nothing
// written, unless each row shown has the children the list shows under it, read in that transaction as the list
// reads them (Listing::ChildRows): a plain row none, a closed folder some, an open row the same ones; what lies
// under a closed folder is not compared. deleted receives what the deletion answered (0 when nothing was deleted).
WriteOutcome DeleteStandardOfSet(const QString& setId, const QString& standardId, bool renumber, qint32& deleted,
                                 const std::optional<ShownSubtree>& shown = std::nullopt);
// What a move of one step did: on Done the sibling it changed places with, "" when there is none on that side
// (nothing written).
struct MovedStandard {
    WriteOutcome outcome = WriteOutcome::Failed;
    QString neighbourId;
    // Done: other Positions of the group were rewritten too (gaps another program left there were closed).
    bool groupClosed = false;
};
// The list's Move Up (step < 0) and Move Down (step > 0) where the numbers are typed: the standard changes
// Positions with the nearest sibling on that side, across any gap between their Positions, and commits; nothing
// else changes. Everything is read in the swap's own transaction, from the file as it is then: Gone when no row of
// the set has the ID (nothing written). shownNeighbourId: the sibling the list shows on that side ("" for none);
// when the file's is another, Changed and nothing written.
MovedStandard MoveStandardOneStep(const QString& setId, const QString& standardId, qint32 step,
                                  const std::optional<QString>& shownNeighbourId = std::nullopt);
// The same move where the numbers are the set's own: in one transaction and one reading of the set the standard
// changes places with the sibling next to it in Position order, its group's Positions become 1..n (gaps another
// program left closed, as a deletion closes them) and the set is renumbered (RenumberAllStandardsForSet). Gone
// when no row of the set has the ID, Changed when the sibling is not shownNeighbourId (as above); below a parent
// the set's tree does not reach, the Positions are exchanged alone, as MoveStandardOneStep does.
MovedStandard MoveStandardAndRenumberSet(const QString& setId, const QString& standardId, qint32 step,
                                         const std::optional<QString>& shownNeighbourId = std::nullopt);
// Moves a standard under newParentId (empty: top level), next to targetId, and closes the gaps; true when
// committed. A move under the standard itself or one of its descendants, or of a standard (or under a parent) that is
// not of the set, is refused (false, nothing changed).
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
