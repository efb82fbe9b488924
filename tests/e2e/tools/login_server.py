"""A loopback HTTP server that asks for a login on every request.

    login_server.py FOLDER

Listens on 127.0.0.1 at a port the system picks and writes it to FOLDER/port.
Every request gets 401 with a Basic challenge; its path, and its Authorization
header if it brought one, are appended to FOLDER/requests.
"""
import http.server
import os
import sys

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(folder, "requests"), "a") as log:
            log.write("GET " + self.path + "\n")
            if self.headers.get("Authorization"):
                log.write("Authorization: " + self.headers["Authorization"] + "\n")
        body = b"login needed"
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="game"')
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
