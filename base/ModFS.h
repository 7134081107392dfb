#pragma once
// The maker's shared folder "Korvath" inside the machine's shared documents folder, and file permissions.
#include <QString>

class RuntimeException;

namespace ModFS {
// The shared documents folder (the SharedDocumentsFolder setting). Raises FileHandlingException
// "SpecialFolder.SharedAppData not found!" when there is none.
QString GetSharedDocumentsFolder();
// <shared documents>/Korvath, created (0777, hidden) when missing; empty when a step failed.
QString GetKVTSharedDocsFolder();
// Where that folder is or would be, without looking at it; empty when there is no shared documents folder.
QString KVTSharedDocsFolderPath();
// Folders 0777, files 0666; changed through a descriptor opened without following links.
// Raises NilObjectException for an empty path.
void SetFullPrivelegesForAllUsers(const QString& path);
// True when the path is a symbolic link made by a user other than root and this one: such a link in a folder every
// user can write to must not be followed.
bool IsForeignLink(const QString& path);
QString GenerateExceptionMessage(const RuntimeException& exception, const QString& message);
}
