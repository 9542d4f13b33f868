# A folder served over FUSE that passes every call through to a backing folder, each after a delay, as a slow
# network home does. Usage: slow_fs.py BACKING MOUNTPOINT CONTROL; runs in the foreground until killed or
# unmounted. While the file CONTROL exists, every call waits the seconds it holds before it is answered.
# With a fourth argument CALLS, each delayed call is written there as "TIME_CALLED TIME_ANSWERED OPERATION
# PATH CALLER" (seconds on the monotonic clock, which every process of the machine shares) once it is answered,
# and "TIME_CALLED - OPERATION PATH CALLER" as soon as it arrives, so a test can tell whether a call was still
# pending at a given moment and which thread made it (CALLER: see `caller`). Needs Debian's python3-fusepy, run
# with /usr/bin/python3.
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations, fuse_get_context

STAT_KEYS = ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size", "st_uid")
STATVFS_KEYS = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag", "f_frsize",
                "f_namemax")


def caller():
    """The thread that made the call, as "by TID of PID NAME": the thread's id as the kernel counts it (a
    process's first thread has the process's id), its process's and the name the thread gave itself."""
    tid = fuse_get_context()[2]
    name, process = "?", "?"
    try:
        with open(f"/proc/{tid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key == "Name":
                    name = value.strip().replace(" ", "_")
                elif key == "Tgid":
                    process = value.strip()
    except OSError:
        pass
    return f"by {tid} of {process} {name}"


# The kernel's calls that libfuse answers with two of ours: it makes the entry or the attributes of its answer
# with a getattr of the same path, on the same thread, right after. A network file system gets them in the same
# answer, so the getattr is not held again.
ANSWERED_WITH_ATTRIBUTES = ("create", "mkdir", "mknod", "symlink", "link", "chmod", "chown", "truncate", "utimens")


class SlowFolder(Operations):
    def __init__(self, root, control, calls=None):
        self.root = root
        self.control = control
        self.calls = open(calls, "a", buffering=1) if calls else None
        self.calls_lock = threading.Lock()
        # By libfuse's thread: the path of a call whose answer it is still making (see ANSWERED_WITH_ATTRIBUTES).
        # Keyed by the system's thread id: a callback from libfuse's threads gets a new Python thread each time.
        self.answering = {}

    def part_of_last_call(self, op, path):
        """Whether this call is libfuse's own, made to answer the kernel's call held just before on this thread:
        the getattr after it, or another part of the same change of attributes."""
        thread = threading.get_native_id()
        answering = self.answering.get(thread)
        if op in ANSWERED_WITH_ATTRIBUTES:
            self.answering[thread] = path
            return answering == path and op in ("chmod", "chown", "truncate", "utimens")
        self.answering.pop(thread, None)
        return op == "getattr" and answering == path

    def record(self, line):
        if self.calls:
            with self.calls_lock:
                self.calls.write(line + "\n")

    def delay(self):
        try:
            with open(self.control) as f:
                return float(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def __call__(self, op, *args):
        called = None
        path = args[0] if args and isinstance(args[0], str) else None
        if op not in ("init", "destroy") and not self.part_of_last_call(op, path):
            wait = self.delay()
            if wait > 0:
                called = time.monotonic()
                where = (path or "-") + " " + caller()
                self.record(f"{called:.6f} - {op} {where}")
                time.sleep(wait)
        try:
            if not hasattr(self, op):
                raise FuseOSError(errno.ENOSYS)
            try:
                return getattr(self, op)(*args)
            except OSError as e:
                raise FuseOSError(e.errno or errno.EIO)
        finally:
            if called is not None:
                self.record(f"{called:.6f} {time.monotonic():.6f} {op} {where}")

    def full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def access(self, path, mode):
        if not os.access(self.full(path), mode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        os.chmod(self.full(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.full(path), uid, gid)

    def getxattr(self, path, name, position=0):
        # No extended attributes, as many network file systems have none: once told, the kernel asks no more.
        raise FuseOSError(errno.ENOSYS)

    def getattr(self, path, fh=None):
        st = os.lstat(self.full(path))
        return {key: getattr(st, key) for key in STAT_KEYS}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.full(path))

    def readlink(self, path):
        return os.readlink(self.full(path))

    def mknod(self, path, mode, dev):
        os.mknod(self.full(path), mode, dev)

    def mkdir(self, path, mode):
        os.mkdir(self.full(path), mode)

    def rmdir(self, path):
        os.rmdir(self.full(path))

    def statfs(self, path):
        st = os.statvfs(self.full(path))
        return {key: getattr(st, key) for key in STATVFS_KEYS}

    def unlink(self, path):
        os.unlink(self.full(path))

    def symlink(self, target, source):
        os.symlink(source, self.full(target))

    def rename(self, old, new):
        os.rename(self.full(old), self.full(new))

    def link(self, target, source):
        os.link(self.full(source), self.full(target))

    def utimens(self, path, times=None):
        os.utime(self.full(path), times)

    def open(self, path, flags):
        return os.open(self.full(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.full(path), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self.full(path), length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def fsyncdir(self, path, datasync, fh):
        return 0

    def opendir(self, path):
        return 0

    def releasedir(self, path, fh):
        return 0


if __name__ == "__main__":
    # The kernel keeps what it was told of a name or a file for a minute, as a network home's client does: a
    # name or a file already looked up is not asked again.
    FUSE(
        SlowFolder(sys.argv[1], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None),
        sys.argv[2],
        foreground=True,
        fsname="slow_fs",
        entry_timeout=60,
        attr_timeout=60,
        negative_timeout=60,
    )
