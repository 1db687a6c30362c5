#!/usr/bin/python3
"""pyftpdlib on 127.0.0.1 for the FTP tests: one user with a writable home folder.

Every command received is appended to commands.log in the working folder. While the file
"stall" there holds the start of a reply ("220", or "1" for any preliminary reply), each new
connection goes silent from the first reply that starts with it on, as a hanging server would.
"""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def read_stall_start():
    try:
        with open("stall", encoding="ascii") as stall:
            return stall.read().strip()
    except FileNotFoundError:
        return ""


class RecordingHandler(FTPHandler):
    auth_failed_timeout = 0  # refuse a wrong password at once, not after 3 seconds

    def handle(self):
        self.silent_from = read_stall_start()
        self.silent = False
        super().handle()

    def push(self, s):
        if self.silent_from and s.startswith(self.silent_from):
            self.silent = True
        if not self.silent:
            super().push(s)

    def pre_process_command(self, line, cmd, arg):
        with open("commands.log", "a", encoding="utf-8") as log:
            log.write(line + "\n")
        super().pre_process_command(line, cmd, arg)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--home", required=True)
    args = parser.parse_args()

    logging.basicConfig(level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    RecordingHandler.authorizer = authorizer
    # Passive data connections listen on the control connection's address: 127.0.0.1.
    server = FTPServer(("127.0.0.1", args.port), RecordingHandler)
    server.serve_forever()


if __name__ == "__main__":
    main()
