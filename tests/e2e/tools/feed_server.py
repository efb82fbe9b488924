"""A loopback HTTP server for update checks.

    feed_server.py FOLDER

Listens on 127.0.0.1 at a port the system picks and writes it to FOLDER/port.
Every request is answered as FOLDER/mode says, read anew for each request: its
first line whose first word is the request's path or "*" gives the answer,
"STATUS FILE" for that status and the file's bytes, or "hang" to accept the
request and never answer; a path without a line gets 404. Two more answer with
status 200 and the file's full length in Content-Length but send otherwise:
"cut FILE" sends the first half of the bytes and closes the connection;
"slow FILE" sends 16 KiB every 0.1 s until the file or the client ends.
Each request's path and headers are appended to
FOLDER/requests as "GET /path" and "Header: value" lines, with a blank line after.
"""
import http.server
import os
import socket
import sys
import threading

folder = sys.argv[1]
stop = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(os.path.join(folder, "requests"), "a") as log:
            log.write("GET " + self.path + "\n")
            for name, value in self.headers.items():
                log.write(name + ": " + value + "\n")
            log.write("\n")
        mode = ["404", None]
        with open(os.path.join(folder, "mode")) as f:
            for line in f:
                words = line.split()
                if words and words[0] in (self.path, "*"):
                    mode = words[1:]
                    break
        if mode[0] == "hang":
            stop.wait()
            return
        body = b""
        if len(mode) > 1 and mode[1]:
            with open(os.path.join(folder, mode[1]), "rb") as f:
                body = f.read()
        self.send_response(200 if mode[0] in ("cut", "slow") else int(mode[0]))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if mode[0] == "cut":
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            elif mode[0] == "slow":
                for start in range(0, len(body), 16384):
                    self.wfile.write(body[start : start + 16384])
                    self.wfile.flush()
                    if stop.wait(0.1):
                        return
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
finally:
    stop.set()
