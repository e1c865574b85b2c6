#pragma once
// What went wrong with a file of the learner's data, as the storage layers
// report it: a kind and the details its sentence needs. The words for the
// user are made from it by the windows (platform/StoreErrorText), so the
// storage code carries no text of the user interface and its tests compare
// kinds, not sentences.
//
// Free of Qt, like the rest of core.
#include <string>

struct StoreError {
    enum class Kind {
        None,
        // The file is used by another copy of the program; tried again later.
        Busy,
        // The file was damaged and moved aside (path: where); a new one is in
        // use, so this is news rather than a failure.
        SetAside,
        // Damaged, and it could not be moved aside (path: the file).
        DamagedStuck,
        // The file or its folder cannot be written and the file could not be
        // read either (path: the file).
        ReadOnly,
        // Open for reading only: what is stored is shown, nothing new is kept
        // (path: the file).
        ReadOnlyKept,
        // The disk is full: what is stored is shown, nothing new is kept.
        DiskFull,
        // The data folder cannot be made.
        FolderMissing,
        // Something other than a regular file is where the file should be (path).
        NotRegularFile,
        // The file or its folder is a symbolic link that is not followed
        // (path: the link; link: why).
        RefusedLink,
        // The database driver is not installed.
        DriverMissing,
        // The file cannot be opened for another reason (path).
        CannotOpen,
        // A write failed for another reason (detail: the database's words).
        WriteFailed,
    };
    // Why a symbolic link is not followed.
    enum class Link {
        None,
        Dangling,        // it points at nothing (or at itself)
        NotRegular,      // at something other than a regular file or folder
        OtherOwner,      // the link or what it points at belongs to someone else
        OutsideHome,     // at a place outside the user's home folder
    };

    Kind kind = Kind::None;
    std::string path;    // UTF-8, as the user would see it
    std::string detail;  // UTF-8
    Link link = Link::None;

    // Nothing to tell.
    bool Ok() const { return kind == Kind::None; }
    bool operator==(const StoreError& other) const
    {
        return kind == other.kind && path == other.path && detail == other.detail && link == other.link;
    }

    // A line for logs and test failures (not for the user).
    std::string Describe() const
    {
        static const char* const kNames[] = {"None",           "Busy",          "SetAside",      "DamagedStuck",
                                             "ReadOnly",       "ReadOnlyKept",  "DiskFull",      "FolderMissing",
                                             "NotRegularFile", "RefusedLink",   "DriverMissing", "CannotOpen",
                                             "WriteFailed"};
        std::string text = kNames[static_cast<int>(kind)];
        if (!path.empty()) text += " " + path;
        if (link != Link::None) text += " link:" + std::to_string(static_cast<int>(link));
        if (!detail.empty()) text += " (" + detail + ")";
        return text;
    }
};
