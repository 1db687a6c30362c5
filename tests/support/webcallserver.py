"""The other end of a web call for the tests: a DNS provider's update address or a push service.
python's http.server on 127.0.0.1, over TLS when given a certificate.
Usage: webcallserver.py PORT FOLDER [CERTFILE KEYFILE]

FOLDER/answers/PATH.json chooses the answer to PATH (the request's path without its query):
{"status": 200, "headers": {"Location": "..."}} with the body in PATH.body. Other paths answer
200 with an empty body. Every request is recorded whole in FOLDER/requests.jsonl: method, path
with query, headers, body and the Basic credentials (as base64, so that any byte arrives).
"""
import base64
import http.server
import json
import localhttps
import pathlib
import sys
import threading
import urllib.parse

port = int(sys.argv[1])
folder = pathlib.Path(sys.argv[2])
answers = folder / "answers"
record_lock = threading.Lock()


def credentials(header):
    if not header or not header.startswith("Basic "):
        return None, None
    user, _, password = base64.b64decode(header[6:]).partition(b":")
    return base64.b64encode(user).decode(), base64.b64encode(password).decode()


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        user, password = credentials(self.headers.get("Authorization"))
        with record_lock, open(folder / "requests.jsonl", "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "headers": {k.lower(): v for k, v in self.headers.items()},
                                  "body": base64.b64encode(body).decode(),
                                  "user": user, "password": password}) + "\n")
        name = urllib.parse.urlsplit(self.path).path.lstrip("/")
        choice = answers / (name + ".json")
        scenario = json.loads(choice.read_text()) if choice.is_file() else {}
        body_file = answers / (name + ".body")
        reply = body_file.read_bytes() if body_file.is_file() else b""
        self.send_response(scenario.get("status", 200))
        for key, value in scenario.get("headers", {}).items():
            self.send_header(key, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_GET = answer
    do_POST = answer
    do_PUT = answer
    do_PATCH = answer
    do_DELETE = answer

    def log_message(self, *args):
        pass


localhttps.serve(port, Handler, sys.argv)
