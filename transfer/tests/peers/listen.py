"""Listening helpers shared by the test peers."""
import random
import socket
import sys


def listen(host, port):
    """Binds host:port; host "loopback-any" picks a free 127.0.0.N so fixed ports do not collide."""
    if host != "loopback-any":
        server = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((host, port))
        server.listen(16)
        return server
    last = None
    for _ in range(200):
        candidate = "127.0.%d.%d" % (random.randint(1, 254), random.randint(2, 254))
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            server.bind((candidate, port))
        except OSError as error:
            last = error
            server.close()
            continue
        server.listen(16)
        return server
    raise last


def announce(server):
    host, port = server.getsockname()[:2]
    sys.stdout.write("LISTEN %s %d\n" % (host, port))
    sys.stdout.flush()
