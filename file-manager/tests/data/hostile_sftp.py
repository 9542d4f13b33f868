# An SFTP server (protocol version 3) on standard input and output, started by sshd as its sftp subsystem.
# It serves the folder given as its argument read-only, and every folder listing it sends also offers names
# that try to leave the folder: "..", ".", "nul" + NUL + "x", and at the root also "../x", "a/b" and a folder
# "../up" (a listing holding a "/" is refused by the kernel as a whole, so the other folders leave those out).
# Usage: hostile_sftp.py ROOT
import os
import stat
import struct
import sys

ROOT = os.path.realpath(sys.argv[1])
HOSTILE = [(b"..", False), (b".", True), (b"nul\0x", False), (b"../x", False), (b"a/b", False), (b"../up", True)]

stdin = sys.stdin.buffer
stdout = sys.stdout.buffer
handles = {}
next_handle = [0]


def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = stdin.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data


def string(b):
    return struct.pack(">I", len(b)) + b


def send(kind, payload):
    stdout.write(struct.pack(">IB", len(payload) + 1, kind) + payload)
    stdout.flush()


def status(rid, code, text=b""):
    send(101, struct.pack(">II", rid, code) + string(text) + string(b""))


def attrs(info):
    return struct.pack(">IQIIIII", 0x1 | 0x2 | 0x4 | 0x8, info.st_size, info.st_uid, info.st_gid, info.st_mode,
                       int(info.st_atime), int(info.st_mtime))


def fake_attrs(folder):
    mode = (stat.S_IFDIR | 0o755) if folder else (stat.S_IFREG | 0o644)
    return struct.pack(">IQIIIII", 0x1 | 0x2 | 0x4 | 0x8, 7, 0, 0, mode, 0, 0)


def local(path):
    # The client's path under ROOT; never outside it.
    full = os.path.realpath(os.path.join(ROOT, path.decode("utf-8", "surrogateescape").lstrip("/")))
    return full if full == ROOT or full.startswith(ROOT + "/") else None


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def u32(self):
        value = struct.unpack_from(">I", self.data, self.at)[0]
        self.at += 4
        return value

    def u64(self):
        value = struct.unpack_from(">Q", self.data, self.at)[0]
        self.at += 8
        return value

    def string(self):
        n = self.u32()
        value = self.data[self.at:self.at + n]
        self.at += n
        return value


def serve():
    while True:
        length = struct.unpack(">I", read_exact(4))[0]
        packet = read_exact(length)
        kind, r = packet[0], Reader(packet[1:])
        if kind == 1:  # INIT
            send(2, struct.pack(">I", 3))
            continue
        rid = r.u32()
        if kind == 16:  # REALPATH
            path = r.string()
            full = local(path)
            shown = b"/" if full in (None, ROOT) else b"/" + os.path.relpath(full, ROOT).encode()
            send(104, struct.pack(">II", rid, 1) + string(shown) + string(shown) + struct.pack(">I", 0))
        elif kind in (7, 17):  # LSTAT, STAT
            full = local(r.string())
            if full is None or not os.path.lexists(full):
                status(rid, 2, b"No such file")
            else:
                send(105, struct.pack(">I", rid) + attrs(os.lstat(full)))
        elif kind == 11:  # OPENDIR
            full = local(r.string())
            if full is None or not os.path.isdir(full):
                status(rid, 2, b"No such file")
                continue
            handle = b"%d" % next_handle[0]
            next_handle[0] += 1
            names = [(b".", attrs(os.lstat(full))), (b"..", attrs(os.lstat(full)))]
            for name in sorted(os.listdir(full)):
                names.append((name.encode("utf-8", "surrogateescape"), attrs(os.lstat(os.path.join(full, name)))))
            names += [(name, fake_attrs(folder)) for name, folder in HOSTILE if full == ROOT or b"/" not in name]
            handles[handle] = ("dir", names)
            send(102, struct.pack(">I", rid) + string(handle))
        elif kind == 12:  # READDIR
            handle = r.string()
            entry = handles.get(handle)
            if entry is None or entry[0] != "dir" or not entry[1]:
                status(rid, 1, b"End of file")
                continue
            names, handles[handle] = entry[1], ("dir", [])
            payload = struct.pack(">II", rid, len(names))
            for name, packed in names:
                payload += string(name) + string(name) + packed
            send(104, payload)
        elif kind == 3:  # OPEN
            full = local(r.string())
            flags = r.u32()
            if full is None or flags & ~0x1 or not os.path.isfile(full):
                status(rid, 3, b"Permission denied")
                continue
            handle = b"%d" % next_handle[0]
            next_handle[0] += 1
            handles[handle] = ("file", open(full, "rb"))
            send(102, struct.pack(">I", rid) + string(handle))
        elif kind == 5:  # READ
            handle, offset, size = r.string(), r.u64(), r.u32()
            entry = handles.get(handle)
            if entry is None or entry[0] != "file":
                status(rid, 4, b"Bad handle")
                continue
            entry[1].seek(offset)
            data = entry[1].read(min(size, 65536))
            if data:
                send(103, struct.pack(">I", rid) + string(data))
            else:
                status(rid, 1, b"End of file")
        elif kind == 8:  # FSTAT
            entry = handles.get(r.string())
            if entry is None or entry[0] != "file":
                status(rid, 4, b"Bad handle")
            else:
                send(105, struct.pack(">I", rid) + attrs(os.fstat(entry[1].fileno())))
        elif kind == 4:  # CLOSE
            entry = handles.pop(r.string(), None)
            if entry is not None and entry[0] == "file":
                entry[1].close()
            status(rid, 0, b"OK")
        else:  # every change is refused: this server is read-only
            status(rid, 8, b"Unsupported")


serve()
