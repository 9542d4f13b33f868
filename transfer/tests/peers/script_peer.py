"""A scripted HTTP peer: records each request's bytes and answers with scripted bytes.

argv[1] is JSON: {"host", "port", "record" (folder), "connections": [{"reply": hex, "then": mode}]}.
Modes: "close" (reply, close), "silent" (never reply; wait for the client to go), "endless" (reply, then
send without end), "trickle" (send the reply one byte every 0.5 s), "no-read" (neither read nor reply), "slam" (reset at once).
"""
import json
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from listen import announce, listen  # noqa: E402


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def drain(conn):
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def main():
    script = json.loads(sys.argv[1])
    server = listen(script["host"], script["port"])
    announce(server)
    for index, step in enumerate(script["connections"]):
        conn, _ = server.accept()
        mode = step.get("then", "close")
        if mode == "slam":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            continue
        if mode == "no-read":
            drain(conn)
            conn.close()
            continue
        request = read_request(conn)
        path = os.path.join(script["record"], "request-%d.bin" % index)
        with open(path + ".tmp", "wb") as out:
            out.write(request)
        os.rename(path + ".tmp", path)
        reply = bytes.fromhex(step.get("reply", "")) + b"b" * step.get("pad", 0)
        try:
            if mode == "silent":
                drain(conn)
            elif mode == "trickle":
                for byte in reply:
                    conn.sendall(bytes([byte]))
                    time.sleep(0.5)
                # Marks that the whole reply went out: a client that gave up in time never lets it.
                open(os.path.join(script["record"], "trickled-%d" % index), "w").close()
            elif mode == "endless":
                conn.sendall(reply)
                block = b"x" * 65536
                while True:
                    conn.sendall(block)
            else:
                conn.sendall(reply)
                conn.shutdown(socket.SHUT_WR)
                drain(conn)
        except OSError:
            pass
        conn.close()


main()
