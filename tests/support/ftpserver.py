#!/usr/bin/python3
"""pyftpdlib on 127.0.0.1 for the FTP tests: one user with a writable home folder.

Every command received is appended to commands.log in the working folder. While the file
"stall" there holds the start of a reply ("220", or "1" for any preliminary reply), each new
connection goes silent from the first reply that starts with it on, as a hanging server would;
the reply it holds back (or "handshake") is then appended to stalls.log.

While the file "refuse" there names a command ("PROT"), that command is answered with 534.

With --tls the server offers AUTH TLS and requires it for the login and the data channel, with
the certificate (and key) of the PEM file that the file "certificate" names when a connection
starts. "stall" holding "handshake" answers AUTH TLS with 234 and then takes no part in the
handshake.
"""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

try:
    from OpenSSL import SSL
except ImportError:
    SSL = None


def read_setting(name):
    try:
        with open(name, encoding="ascii") as setting:
            return setting.read().strip()
    except FileNotFoundError:
        return ""


class Recording:
    auth_failed_timeout = 0  # refuse a wrong password at once, not after 3 seconds

    def handle(self):
        self.silent_from = read_setting("stall")
        self.silent = False
        super().handle()

    def go_silent(self, held_back):
        self.silent = True
        with open("stalls.log", "a", encoding="utf-8") as log:
            log.write(held_back.strip() + "\n")

    def push(self, s):
        if self.silent_from and not self.silent and s.startswith(self.silent_from):
            self.go_silent(s)
        if not self.silent:
            super().push(s)

    def pre_process_command(self, line, cmd, arg):
        with open("commands.log", "a", encoding="utf-8") as log:
            log.write(line + "\n")
        if cmd == read_setting("refuse"):
            self.respond("534 Request denied for policy reasons.")
            return
        super().pre_process_command(line, cmd, arg)


class RecordingHandler(Recording, FTPHandler):
    pass


class EarlyTlsDtpHandler(TLS_DTPHandler):
    """libcurl starts TLS on the data connection before it sends STOR; pyftpdlib would take the
    early handshake for a closed connection."""

    def readable(self):
        if not self.receive and not self._initialized:
            return self._ssl_accepting or self._ssl_want_read
        return super().readable()


class RecordingTlsHandler(Recording, TLS_FTPHandler):
    tls_control_required = True
    tls_data_required = True
    dtp_handler = EarlyTlsDtpHandler

    @classmethod
    def get_ssl_context(cls):
        with open("certificate", encoding="utf-8") as name:
            path = name.read().strip()
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        context.use_certificate_chain_file(path)
        context.use_privatekey_file(path)
        return context

    def ftp_AUTH(self, line):
        if self.silent_from == "handshake":
            self.respond("234 AUTH TLS successful.")
            self.go_silent("handshake")
            return
        super().ftp_AUTH(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--tls", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    handler = RecordingTlsHandler if args.tls else RecordingHandler
    handler.authorizer = authorizer
    # Passive data connections listen on the control connection's address: 127.0.0.1.
    server = FTPServer(("127.0.0.1", args.port), handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
