#pragma once
// The XML dictionary file format in its two dialects: the property list ("plist", version 1.0) and xmldict
// (version 1.1). The flag `plist` of every writing operation picks the dialect: true for the property list.
#include "xmldict/XMLValue.h"
#include "xmldict/XmlDocument.h"

#include <QFile>

namespace XMLDictionary {

// Writing.
std::unique_ptr<XmlDocument> ExportXML(const DictionaryPtr& dictionary, bool plist);
// The document as text: the XML declaration, the DOCTYPE line, then the document.
QString ExportXMLString(const DictionaryPtr& dictionary, bool plist);
// Replaces the file's content atomically (the previous file stays whole when anything fails). False on failure,
// with the system's reason in error when one is given.
bool SaveXML(const DictionaryPtr& dictionary, const QString& filePath, bool plist, QString* error = nullptr);

// Reading: fills `dictionary` in place. False for a file that cannot be opened, XML that is not well-formed, a
// property list whose first element is not "dict", and a version above the dialect's; the dictionary is then
// untouched. Names are read as written, without namespace processing (XmlDocument::Names::Plain): "p:string" is a
// name the reader does not know, and a declaration of a prefix an ordinary attribute.
bool LoadXML(const DictionaryPtr& dictionary, const QString& filePath);
// The same, telling why it answers False when `failure` is given (for a log line; never shown to the user).
bool LoadXML(const DictionaryPtr& dictionary, const QString& filePath, QString* failure);
bool LoadXMLText(const DictionaryPtr& dictionary, const QString& text);
bool LoadXMLBytes(const DictionaryPtr& dictionary, const QByteArray& bytes);
bool LoadXML(const DictionaryPtr& dictionary, const XmlDocument& document);

// The largest property-list file read from disk (preference files, the machine settings): far above any file the
// program writes (a few kilobytes). Reading a file of small keys peaks near 40 times its size and a store holds
// about as much afterwards (prefs_bench), so a start that holds several stores stays well within its memory.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
qint64 MaxFileBytes();
// Test seam: a lower limit keeps fixtures small; 0 restores kMaxFileBytes.
void SetMaxFileBytesForTesting(qint64 bytes);

enum class FileRead { Ok, Unreadable, TooLarge };
// Reads an open file whole when it holds at most MaxFileBytes(): the size on its descriptor is checked first, and
// never more than one byte past the limit is read (a file that grew since is TooLarge as well).
FileRead ReadFileBytes(QFile& file, QByteArray& bytes);

// The text of an element: its text nodes' text and its other children's XML, in document order.
QString NodeContents(const XmlNode* node);

// Text forms shared by the writer and the reader, independent of the locale.
QString formatReal(double value);        // "-#.0##############": 3 -> "3.0", 0.5 -> ".5", -0.25 -> "-.25"
double readNumber(const QString& text);  // the decimal number at the start of the text, else 0
// A "real" element's text: readNumber's, and also the infinities and NaN that formatReal writes ("inf", "-inf",
// "nan"), with the spellings other property-list writers use ("+infinity", "-infinity", …) in any letter case.
double readReal(const QString& text);
// Written in UTC ("2024-03-04T05:06:07Z"); "no date" (an invalid QDateTime) is the empty text.
QString formatDate(const QDateTime& value);
// In local time, to the second, so the calendar day is the user's; invalid when the text is no date.
QDateTime readDate(const QString& text);

} // namespace XMLDictionary
