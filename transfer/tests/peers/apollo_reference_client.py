"""A reference Apollo client written with the peer: uploads a file of the given size and prints the best time.

argv: host path size rounds
"""
import socket
import struct
import sys
import time
import os

sys.path.insert(0, os.path.dirname(__file__))
from apollo_wire import message, read_message  # noqa: E402

HOST, PATH, SIZE, ROUNDS = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])


def send(conn, kind, payload=b""):
    conn.sendall(message(kind, payload))


def upload(data):
    first = socket.create_connection((HOST, 30302))
    first.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    _, payload = read_message(first)
    port = struct.unpack(">H", payload[:2])[0]
    conn = socket.create_connection((HOST, port))
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    first.close()
    path = PATH.encode("latin-1") + b"\0"
    send(conn, 23, path)
    read_message(conn)
    chunks = (len(data) + 32767) // 32768
    send(conn, 16, struct.pack(">II", len(data), chunks) + path)
    read_message(conn)
    for index in range(chunks):
        part = data[index * 32768:(index + 1) * 32768]
        send(conn, 17, struct.pack(">II", index, len(part)) + part)
        read_message(conn)
    kind, done = read_message(conn)
    assert kind == 29 and struct.unpack(">I", done[4:8])[0] == len(data)
    conn.close()


data = bytes(range(256)) * (SIZE // 256)
best = None
for _ in range(ROUNDS):
    started = time.perf_counter()
    upload(data)
    elapsed = time.perf_counter() - started
    best = elapsed if best is None else min(best, elapsed)
print("%.6f" % best)
