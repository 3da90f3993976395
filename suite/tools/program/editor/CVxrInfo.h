#pragma once

#include <QString>

// Names one controller program file: the owning project's title (or nothing), the file name
// (also the document's tab text) and its folder (empty for a document never saved). Reads and
// writes the file's text as 8-bit bytes with CR LF line ends.
class CVxrInfo
{
public:
    QString title;
    QString fileName;
    QString folder;

    CVxrInfo() = default;
    CVxrInfo(const QString& title, const QString& fileName, const QString& folder);
    // A new document of this name.
    static CVxrInfo NewDocument(const QString& name);
    // A project file's record: title = base name, folder as written ("." for a bare name).
    explicit CVxrInfo(const QString& path);
    // A file chosen by the user: ".vxr" appended when no such file exists and the name ends
    // neither in ".vxr" nor in ".txt"; the folder made absolute.
    CVxrInfo(const QString& path, const QString& title);

    // Absolute and cleaned, '/' separators; a relative or empty folder against the current one.
    QString FullPath() const;
    bool IsNew() const { return folder.isEmpty(); }
    // Exact comparison with FullPath; the argument is not normalised.
    bool IsSamePath(const QString& path) const { return path == FullPath(); }

    // The file's text cut at the first NUL, CR LF read as one line feed; null when unreadable.
    QString ReadContent() const;
    // Writes the text with CR LF line ends through a save file, so a failed write never leaves
    // half a program behind; false when opening, writing or committing fails.
    bool WriteContent(const QString& text) const;

    bool operator==(const CVxrInfo& other) const
    {
        return title == other.title && fileName == other.fileName && folder == other.folder;
    }
};
