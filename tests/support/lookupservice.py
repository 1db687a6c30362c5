"""A "what is my IP" service for the tests: python's http.server, over TLS when given a
certificate. Usage: lookupservice.py PORT FOLDER [CERTFILE KEYFILE]

FOLDER/answers/NAME.body is the body for the path /NAME, NAME.status its status (default 200),
NAME.delay seconds to wait before answering, NAME.location the Location header of a redirect,
NAME.waitfor a file whose appearance the answer waits for (30 seconds at most), NAME.touch a file
made as the request arrives.
Other paths give 404. Every request is recorded in
FOLDER/requests.jsonl as it arrives (path and whether it carried an Authorization header).
"""
import http.server
import json
import localhttps
import pathlib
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
        touch = answer_file(name, ".touch")
        if touch:
            pathlib.Path(touch.read_text()).touch()
        waitfor = answer_file(name, ".waitfor")
        if waitfor:
            gate = pathlib.Path(waitfor.read_text())
            for _ in range(300):
                if gate.exists():
                    break
                time.sleep(0.1)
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


localhttps.serve(port, Handler, sys.argv)
