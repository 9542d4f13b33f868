# A small read-only folder served over FUSE that stops answering on demand, as a dead network mount
# does. Usage: stalling_fs.py MOUNTPOINT CONTROL; runs in the foreground until killed or unmounted.
# Once the file CONTROL exists, every operation on the mount blocks and is never answered.
# Needs Debian's python3-fusepy, run with /usr/bin/python3.
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

FILES = {
    "/a.txt": b"alpha\n",
    "/b.txt": b"bravo\n",
    "/notes.txt": b"one\ntwo\nthree\n",
    "/sub/c.txt": b"charlie\n",
}
FOLDERS = {"/": ["a.txt", "b.txt", "notes.txt", "sub"], "/sub": ["c.txt"]}
STARTED = time.time()


class StallingFolder(Operations):
    def __init__(self, control):
        self.control = control
        self.never = threading.Event()

    def __call__(self, op, *args):
        if op not in ("init", "destroy") and os.path.exists(self.control):
            self.never.wait()
        return super().__call__(op, *args)

    def getattr(self, path, fh=None):
        common = {"st_uid": 0, "st_gid": 0, "st_atime": STARTED, "st_mtime": STARTED, "st_ctime": STARTED}
        if path in FOLDERS:
            return dict(common, st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0)
        if path in FILES:
            return dict(common, st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(FILES[path]))
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        if path not in FOLDERS:
            raise FuseOSError(errno.ENOTDIR)
        return [".", ".."] + FOLDERS[path]

    def open(self, path, flags):
        if path not in FILES:
            raise FuseOSError(errno.ENOENT)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        return FILES[path][offset : offset + size]


if __name__ == "__main__":
    # No caching in the kernel: every call after the stall reaches this process and waits.
    FUSE(
        StallingFolder(sys.argv[2]),
        sys.argv[1],
        foreground=True,
        fsname="stalling_fs",
        entry_timeout=0,
        attr_timeout=0,
        negative_timeout=0,
    )
