"""A C64 Ultimate stand-in on Python's http.server: answers the /v1/ requests the client sends and records
each request's method, path, password header and body.

argv: host port record-folder [password]
"""
import http.server
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from listen import announce, listen  # noqa: E402

HOST, PORT, RECORD = sys.argv[1], int(sys.argv[2]), sys.argv[3]
PASSWORD = sys.argv[4] if len(sys.argv) > 4 else None
COUNTER = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def record(self, body):
        index = COUNTER[0]
        COUNTER[0] += 1
        base = os.path.join(RECORD, "%04d" % index)
        with open(base + ".body.tmp", "wb") as out:
            out.write(body)
        os.rename(base + ".body.tmp", base + ".body")
        line = "%s %s %s\n" % (self.command, self.path, self.headers.get("X-Password", "-"))
        with open(base + ".line.tmp", "w") as out:
            out.write(line)
        os.rename(base + ".line.tmp", base + ".line")

    def serve(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        self.record(body)
        if PASSWORD is not None and self.headers.get("X-Password") != PASSWORD:
            return self.answer(403, b'{"errors":["forbidden"]}')
        if self.path == "/v1/info":
            return self.answer(200, b'{"product":"C64 Ultimate","firmware_version":"1.1.0","hostname":"c64u",'
                                    b'"errors":[]}')
        if self.path == "/v1/version":
            return self.answer(200, b'{"version":"0.1","errors":[]}')
        if self.path.startswith("/v1/machine:readmem"):
            length = int(self.path.split("length=")[1])
            return self.answer(200, bytes(range(256)) * (length // 256) + bytes(range(length % 256)),
                               "application/octet-stream")
        if self.path.startswith("/v1/"):
            return self.answer(200, b'{"errors":[]}')
        return self.answer(404, b"<html>not here</html>", "text/html")

    do_GET = serve
    do_PUT = serve
    do_POST = serve


class Server(http.server.ThreadingHTTPServer):
    def server_bind(self):
        pass

    def server_activate(self):
        pass


server = Server((HOST, PORT), Handler, bind_and_activate=False)
server.socket.close()
server.socket = listen(HOST, PORT)
server.server_address = server.socket.getsockname()
announce(server.socket)
server.serve_forever()
