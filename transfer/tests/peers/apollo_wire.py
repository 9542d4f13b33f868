"""The Apollo file server's message framing, shared by the stand-in server and the reference client."""
import struct

MAGIC = b"\xaa\xbb\xcc\xdd"


def message(kind, payload=b""):
    return MAGIC + struct.pack(">II", kind, len(payload) + 12) + payload


def read_exact(conn, size):
    data = bytearray(size)
    view = memoryview(data)
    got = 0
    while got < size:
        count = conn.recv_into(view[got:], size - got)
        if not count:
            raise EOFError
        got += count
    return bytes(data)


def read_message(conn):
    head = read_exact(conn, 12)
    kind, length = struct.unpack(">II", head[4:])
    return kind, read_exact(conn, length - 12)
