# An FTP server on 127.0.0.1 that answers like the C64 Ultimate where pyftpdlib differs: MLST of a
# missing path is 501 (pyftpdlib: 550) and RNTO onto an existing name is 450 (pyftpdlib replaces it).
# Usage: ftp_device.py ROOT [stock|hostile|throttled]; prints the port, serves until stdin closes. It listens on a
# free port, or on FTP_DEVICE_PORT when that is set (21 as a real device, inside a network namespace). Every command
# line received is appended to ROOT/../commands.log. With "stock", pyftpdlib answers as it does out of the
# box, as the common servers do (550 for MLST of a missing path), with its own greeting. With "hostile", every MLSD listing also
# offers names that try to leave the folder: "..", "../x", "a/b", one with a NUL and a folder "../up".
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root = os.path.abspath(sys.argv[1])
stock = sys.argv[2:] == ["stock"]
hostile = sys.argv[2:] == ["hostile"]
# With "throttled", uploads are taken at 100 KB/s, as over a slow link, and DELE logs the size of what it removes.
# Once a file named "hold" appears beside ROOT, an upload is no longer taken at all ("HELD" is logged), as on a
# link that has stalled; the end of each upload's data connection logs "DATA CLOSED", that of each control
# connection "CONTROL CLOSED".
throttled = sys.argv[2:] == ["throttled"]


class HostileFS(AbstractedFS):
    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
        if ignore_err:  # MLSD; MLST of one path asks for errors
            for name in (b"..", b"../x", b"a/b", b"nul\0x", b"../../x"):
                yield b"type=file;size=7; " + name + b"\r\n"
            yield b"type=dir; ../up\r\n"
log_path = os.path.join(os.path.dirname(root), "commands.log")
hold_path = os.path.join(os.path.dirname(root), "hold")


def log_line(text):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(text + "\n")


class HeldDTPHandler(ThrottledDTPHandler):
    read_limit = 100 * 1024
    held = False
    logged_close = False

    def handle_read(self):
        if os.path.exists(hold_path):
            if not self.held:
                self.held = True
                log_line("HELD")
            self.del_channel()
            self._cancel_throttler()
            return
        super().handle_read()

    handle_read_event = handle_read  # what the loop calls; pyftpdlib's own is bound to its handle_read

    def close(self):
        if not self.logged_close:
            self.logged_close = True
            log_line("DATA CLOSED")
        super().close()


class DeviceHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(log_path, "a", encoding="utf-8", errors="surrogateescape") as log:
            log.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)

    def close(self):
        if throttled and not getattr(self, "logged_close", False):
            self.logged_close = True
            log_line("CONTROL CLOSED")
        super().close()

    def ftp_DELE(self, path):
        if throttled and os.path.lexists(path):
            with open(log_path, "a", encoding="utf-8") as log:
                log.write("DELETED %d\n" % os.path.getsize(path))
        return super().ftp_DELE(path)

    def ftp_MLST(self, path):
        if not stock and not os.path.lexists(path):
            self.respond("501 No such file or directory.")
            return None
        return super().ftp_MLST(path)

    def ftp_RNTO(self, path):
        if not stock and self._rnfr and os.path.lexists(path):
            self._rnfr = None
            self.respond("450 Destination exists.")
            return None
        return super().ftp_RNTO(path)


authorizer = DummyAuthorizer()
authorizer.add_anonymous(root, perm="elradfmwMT")
DeviceHandler.authorizer = authorizer
if hostile:
    DeviceHandler.abstracted_fs = HostileFS
if throttled:
    DeviceHandler.dtp_handler = HeldDTPHandler
if not stock:
    DeviceHandler.banner = "ULTIMATE-II+ FTP: ready"
DeviceHandler.passive_ports = None
server = FTPServer(("127.0.0.1", int(os.environ.get("FTP_DEVICE_PORT", "0"))), DeviceHandler)
server.max_cons = 64
print(server.socket.getsockname()[1], flush=True)


def watch_stdin():
    sys.stdin.read()
    server.close_all()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
server.serve_forever(timeout=0.2)
