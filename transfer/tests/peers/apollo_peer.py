"""An Apollo file-server stand-in written from the protocol's byte tables.

argv: root-folder record-file mode. Listens on 127.0.0.N:30302, announces a second port per client and
serves the folder: each sub-folder is a volume (names compared without case). Every message received is
logged to the record file as "type path" (chunks as "17 index length"). Modes change one behaviour to test
the client's judgement: normal, bad-magic, bad-length, short-port, silent-port, silent-chunk, short-volume,
big-listing, long-download, short-download, short-store, flaky-delete, busy-delete, hostile-names (every
drawer also lists names that try to leave it: "..", "../x", "a/b", "../../x" and a drawer "../up").
"""
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from listen import announce, listen  # noqa: E402
from apollo_wire import MAGIC, message, read_exact, read_message  # noqa: E402

ROOT, RECORD, MODE = sys.argv[1], sys.argv[2], sys.argv[3]


def log(line):
    with open(RECORD, "a", encoding="latin-1") as out:
        out.write(line + "\n")


def local(path):
    volume, _, rest = path.partition(":")
    for name in os.listdir(ROOT):
        if name.lower() == volume.lower():
            return os.path.join(ROOT, name, *[p for p in rest.split("/") if p])
    return None


def cstring(payload):
    return payload.split(b"\0")[0].decode("latin-1")


def ack(status):
    return message(5, bytes([status]))


def volume_list():
    names = sorted(os.listdir(ROOT))
    records = b""
    for name in names:
        encoded = name.encode("latin-1") + b"\0"
        length = 0 if MODE == "short-volume" else 40 + len(encoded)
        records += struct.pack(">I", length) + b"\0" * 36 + encoded
    return message(26, struct.pack(">I", len(names)) + records)


def record(kind, size, name):
    encoded = name.encode("latin-1") + b"\0"
    return struct.pack(">IiI", 12 + len(encoded), kind, size) + encoded


def listing(path):
    folder = local(path)
    if folder is None or not os.path.isdir(folder):
        return message(7)
    entries = [record(2, 0, os.path.basename(folder))]
    for name in sorted(os.listdir(folder)):
        full = os.path.join(folder, name)
        if os.path.isdir(full):
            entries.append(record(2, 0, name))
        else:
            entries.append(record(-3, os.path.getsize(full), name))
    if MODE == "hostile-names":
        for name in ("..", "../x", "a/b", "../../x"):
            entries.append(record(-3, 7, name))
        entries.append(record(2, 0, "../up"))
    if MODE == "big-listing":
        while sum(map(len, entries)) + 16 + 19 + 16 <= 174080:
            entries.append(record(-3, 1, "f%05d" % len(entries)))
        pad = 174080 - 16 - sum(map(len, entries))
        entries.append(struct.pack(">IiI", pad, -3, 7) + b"pad\0".ljust(pad - 12, b"\0"))
    return message(21, struct.pack(">I", len(entries)) + b"".join(entries))


def delete_report(success, final, code, path):
    return message(30, bytes([success, final, 0, 0]) + struct.pack(">H", code) + b"\0" + path.encode("latin-1") + b"\0")


def serve(conn):
    while True:
        try:
            kind, payload = read_message(conn)
        except EOFError:
            return
        if kind == 3:
            log("3")
            conn.sendall((b"HTTP" + b"\0" * 8) if MODE == "bad-magic" else message(2, bytes([1, 2, 3, 99])))
        elif kind == 25:
            log("25")
            if MODE == "bad-length":
                conn.sendall(MAGIC + struct.pack(">II", 26, 11))
            else:
                conn.sendall(volume_list())
        elif kind == 20:
            length = struct.unpack(">I", payload[:4])[0]
            log("20 %s %d" % (cstring(payload[4:]), length))
            conn.sendall(listing(cstring(payload[4:])))
        elif kind == 19:
            path = cstring(payload)
            log("19 " + path)
            target = local(path)
            if target is None:
                conn.sendall(ack(9))
            elif os.path.isfile(target):
                conn.sendall(ack(2))
            elif os.path.isdir(target):
                conn.sendall(ack(3))
            else:
                os.mkdir(target)
                conn.sendall(ack(1))
        elif kind == 24:
            entry = struct.unpack(">i", payload[:4])[0]
            path = cstring(payload[4:])
            log("24 %d %s" % (entry, path))
            target = local(path)
            if entry == -3:
                if target and os.path.isfile(target):
                    os.remove(target)
                    conn.sendall(delete_report(1, 1, 0, path))
                else:
                    conn.sendall(delete_report(0, 1, 2, ""))
            else:
                if MODE == "flaky-delete":
                    conn.sendall(delete_report(0, 0, 1, path + "/a"))
                    conn.sendall(delete_report(1, 0, 0, path + "/a"))
                    conn.sendall(delete_report(1, 1, 0, path))
                elif MODE == "busy-delete":
                    conn.sendall(delete_report(0, 0, 1, path + "/a"))
                    conn.sendall(delete_report(0, 0, 3, ""))
                    conn.sendall(delete_report(1, 1, 0, path))
                else:
                    conn.sendall(delete_report(1, 1, 0, path))
        elif kind == 22:
            path = cstring(payload)
            log("22 " + path)
            target = local(path)
            if not target or not os.path.isfile(target):
                conn.sendall(ack(9))
                continue
            data = open(target, "rb").read()
            conn.sendall(ack(1))
            if MODE in ("long-download", "short-download"):
                total, data = 100, b"L" * (120 if MODE == "long-download" else 80)
                chunks = [data[:60], data[60:]]
            else:
                total = len(data)
                chunks = [data[i:i + 32768] for i in range(0, len(data), 32768)]
            conn.sendall(message(16, struct.pack(">II", total, len(chunks)) + b"\0\0"))
            for index, chunk in enumerate(chunks):
                conn.sendall(message(17, struct.pack(">II", index, len(chunk)) + chunk))
        elif kind == 23:
            path = cstring(payload)
            log("23 " + path)
            target = local(path)
            if target is None or os.path.isdir(target):
                conn.sendall(ack(3 if target else 9))
                continue
            conn.sendall(ack(1))
            kind, start = read_message(conn)
            size, count = struct.unpack(">II", start[:8])
            log("16 %d %d %s" % (size, count, cstring(start[8:])))
            conn.sendall(ack(1))
            data = bytearray()
            for _ in range(count):
                kind, chunk = read_message(conn)
                index, length = struct.unpack(">II", chunk[:8])
                log("17 %d %d" % (index, length))
                data += chunk[8:8 + length]
                if MODE == "silent-chunk":
                    read_exact(conn, 1)
                conn.sendall(message(28, struct.pack(">I", index)))
            with open(target + ".part", "wb") as out:
                out.write(data)
            os.rename(target + ".part", target)
            stored = len(data) - 1 if MODE == "short-store" else len(data)
            conn.sendall(message(29, struct.pack(">II", 0, stored)))
        else:
            log("?? %d" % kind)


def main():
    server = listen("loopback-any", 30302)
    announce(server)
    host = server.getsockname()[0]
    while True:
        first, _ = server.accept()
        if MODE == "silent-port":
            read_exact_or_close(first)
            continue
        second = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        second.bind((host, 0))
        second.listen(1)
        port = second.getsockname()[1]
        first.sendall(message(1, bytes([port >> 8]) if MODE == "short-port" else struct.pack(">H", port)))
        if MODE == "short-port":
            first.close()
            second.close()
            continue
        conn, _ = second.accept()
        first.close()
        second.close()
        try:
            serve(conn)
        except (OSError, EOFError):
            pass
        conn.close()


def read_exact_or_close(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass
    conn.close()


main()
