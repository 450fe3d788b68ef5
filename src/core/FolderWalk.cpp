/*
 * Walks a folder tree with an explicit stack instead of recursion. Each folder taken off the stack
 * is listed in full, reported to the visitor, and only then replaced by its sub-folders.
 */
#include "FolderWalk.h"

#include <QByteArray>
#include <QFile>

#include <filesystem>
#include <system_error>
#include <utility>

namespace lumora {

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void walkFolders(const QString& root, int maxDepth, const FolderVisitor& visit)
{
    namespace fs = std::filesystem;
    if (root.isEmpty() || maxDepth == 0)
        return;

    struct Folder {
        fs::path path;
        QString shown;  // the path as reported, built from root
        int depth;
        // Marks the root, which shares depth 1 with its direct sub-folders, so depth alone cannot
        // tell them apart.
        bool top;
    };
    std::vector<Folder> pending{{fs::path(QFile::encodeName(root).toStdString()), root, 1, true}};

    while (!pending.empty()) {
        Folder folder = std::move(pending.back());
        pending.pop_back();
        const int childDepth = folder.top ? 1 : folder.depth + 1;

        // List the folder completely first; a folder that cannot be listed
        // (or fails while being listed) is passed over.
        std::vector<FolderEntry> entries;
        std::vector<Folder> subfolders;
        std::error_code ec;
        fs::directory_iterator it(folder.path, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
            std::error_code typeEc, linkEc;
            using Kind = FolderEntry::Kind;
            // is_directory() follows links, so a linked folder needs the second test; a dangling
            // link or a failed query counts as File.
            const Kind kind = !entry.is_directory(typeEc) ? Kind::File
                : entry.is_symlink(linkEc)                ? Kind::LinkToFolder
                                                          : Kind::Folder;
            const QString shown = joinPath(folder.shown, name);
            entries.push_back({name, shown, kind});
            if (kind == Kind::Folder && (maxDepth < 0 || childDepth <= maxDepth))
                subfolders.push_back({entry.path(), shown, childDepth, false});
        }
        // An error midway also discards the partial list, so neither the visitor nor the stack
        // sees it.
        if (ec)
            continue;

        visit(folder.shown, folder.depth, entries);
        // Pushed in reverse so that the first sub-folder listed is popped first, and its own
        // sub-folders come before its siblings.
        for (auto s = subfolders.rbegin(); s != subfolders.rend(); ++s)
            pending.push_back(std::move(*s));
    }
}

}  // namespace lumora
