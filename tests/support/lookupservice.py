"""A "what is my IP" service for the tests: python's http.server, over TLS when given a
certificate. Usage: lookupservice.py PORT FOLDER [CERTFILE KEYFILE]

FOLDER/answers/NAME.body is the body for the path /NAME, NAME.status its status (default 200),
NAME.delay seconds to wait before answering, NAME.location the Location header of a redirect.
Other paths give 404. Every request is recorded in
FOLDER/requests.jsonl as it arrives (path and whether it carried an Authorization header).
"""
import http.server
import json
import pathlib
import ssl
import sys
import threading
import time

port = int(sys.argv[1])
folder = pathlib.Path(sys.argv[2])
answers = folder / "answers"
record_lock = threading.Lock()


def answer_file(name, suffix):
    path = answers / (name + suffix)
    return path if path.is_file() else None


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with record_lock, open(folder / "requests.jsonl", "a") as log:
            log.write(json.dumps({"path": self.path,
                                  "authorization": "Authorization" in self.headers}) + "\n")
        name = self.path.lstrip("/") or "index"
        body_file = answer_file(name, ".body")
        if body_file is None:
            self.send_error(404)
            return
        delay = answer_file(name, ".delay")
        if delay:
            time.sleep(float(delay.read_text()))
        status = answer_file(name, ".status")
        body = body_file.read_bytes()
        self.send_response(int(status.read_text()) if status else 200)
        location = answer_file(name, ".location")
        if location:
            self.send_header("Location", location.read_text())
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    context = None

    # The handshake runs on the request's thread, so a client that never completes one (the
    # fixture's port probe, a client refusing the certificate) holds up nobody else.
    def finish_request(self, request, client_address):
        if self.context:
            request = self.context.wrap_socket(request, server_side=True)
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", port), Handler)
if len(sys.argv) > 4:
    server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.context.load_cert_chain(sys.argv[3], sys.argv[4])
server.serve_forever()
