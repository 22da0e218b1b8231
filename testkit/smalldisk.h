#pragma once

#include <QString>

// A small disk in place of a folder, to fill up: this process moves into a mount namespace of
// its own (needs root; the rest of the system never sees the mount) and mounts a tmpfs of the
// given size over the folder, which then starts empty. A working directory in that folder is
// entered again, so that relative names lead onto the small disk. Unmounted when it goes away.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted, else why not (the test is then skipped).
    const QString& problem() const { return problem_; }
    // Fills the disk until not one byte more fits.
    bool Fill();
    // Gives back what Fill took.
    void Free();

private:
    QString folder_;
    QString problem_;
    bool mounted_ = false;
};
