"""A C64 Ultimate stand-in over 64 KiB of memory: machine commands, readmem and writemem on /v1/, each
request's method and path appended to a log, the body of any other request kept in the log's name + ".body".

argv: log-file [flaky-address] [stuck-address] [close-on-poweroff]; it listens on a free port of 127.0.0.1, or on
ULTIMATE_PORT when that is set.
A flaky address reads back wrong the first time it is read; a stuck one always reads back wrong. With
close-on-poweroff set, a poweroff request closes the connection without an answer.
"""
import http.server
import os
import socket
import sys
import urllib.parse

LOG = sys.argv[1]
FLAKY = int(sys.argv[2], 16) if len(sys.argv) > 2 and sys.argv[2] != "-" else None
STUCK = int(sys.argv[3], 16) if len(sys.argv) > 3 and sys.argv[3] != "-" else None
CLOSE_ON_POWEROFF = len(sys.argv) > 4 and sys.argv[4] == "close"
MEMORY = bytearray(65536)
FLAKY_PENDING = [True]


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

    def serve(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        with open(LOG, "a") as log:
            log.write("%s %s\n" % (self.command, self.path))
        if url.path == "/v1/machine:poweroff" and CLOSE_ON_POWEROFF:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if url.path == "/v1/machine:writemem":
            start = int(query["address"][0], 16)
            MEMORY[start:start + len(body)] = body
            return self.answer(200, b'{"errors":[]}')
        if url.path == "/v1/machine:readmem":
            start = int(query["address"][0], 16)
            count = int(query["length"][0])
            data = bytearray(MEMORY[start:start + count])
            for address, wrong in ((FLAKY, FLAKY_PENDING[0]), (STUCK, True)):
                if address is not None and wrong and start <= address < start + count:
                    data[address - start] ^= 0x5A
            if FLAKY is not None and start <= FLAKY < start + count:
                FLAKY_PENDING[0] = False
            return self.answer(200, bytes(data), "application/octet-stream")
        if url.path.startswith("/v1/"):
            if body:
                with open(LOG + ".body", "wb") as out:
                    out.write(body)
            return self.answer(200, b'{"errors":[]}')
        return self.answer(404, b"<html>not here</html>", "text/html")

    do_GET = serve
    do_PUT = serve
    do_POST = serve


server = http.server.HTTPServer(("127.0.0.1", int(os.environ.get("ULTIMATE_PORT", "0"))), Handler)
print("LISTEN 127.0.0.1 %d" % server.server_address[1], flush=True)
server.serve_forever()
