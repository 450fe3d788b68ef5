#pragma once
// Depth-first walk of a folder tree in the order in which the file system
// lists entries: a folder's entries first, then each of its sub-folders with
// everything below it before the next one.  Links to folders are not
// followed; a folder that cannot be listed is passed over.

#include <QString>

#include <functional>
#include <vector>

namespace lumora {

struct FolderEntry {
    QString name;
    QString path;      // the folder's path joined with name
    enum class Kind { File, Folder, LinkToFolder } kind;
    bool isFile() const { return kind == Kind::File; }
};

// `visit(folderPath, depth, entries)` is called once per listed folder.
// The root has depth 1, as do its direct sub-folders; their sub-folders 2,
// and so on.  Folders deeper than `maxDepth` are not listed (`maxDepth` < 0:
// no limit).
using FolderVisitor = std::function<void(const QString& folder, int depth, const std::vector<FolderEntry>& entries)>;
void walkFolders(const QString& root, int maxDepth, const FolderVisitor& visit);

// Joins a folder path and a name with one separator.
QString joinPath(const QString& folder, const QString& name);

}  // namespace lumora
