"""The Apollo file server's message framing, shared by the stand-in server and the reference client."""
import struct

MAGIC = b"\xaa\xbb\xcc\xdd"


def message(kind, payload=b""):
    return MAGIC + struct.pack(">II", kind, len(payload) + 12) + payload


def read_exact(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_message(conn):
    head = read_exact(conn, 12)
    kind, length = struct.unpack(">II", head[4:])
    return kind, read_exact(conn, length - 12)
