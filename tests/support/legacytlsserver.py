#!/usr/bin/python3
"""A server that speaks TLS 1.0 and 1.1 only, for the tests of the TLS minimum.
Usage: legacytlsserver.py PORT PEMFILE MODE

MODE "tls" starts the handshake at once (HTTPS, SMTP over SSL/TLS); "smtp" greets, offers
STARTTLS and starts it after that command; "ftp" greets and starts it after AUTH TLS. Every
handshake that completes is recorded in handshakes.log in the working folder with its version.
"""
import socketserver
import ssl
import sys
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)  # the very point here

port, pem, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.set_ciphers("DEFAULT:@SECLEVEL=0")  # OpenSSL 3 allows nothing below TLS 1.2 otherwise
context.minimum_version = ssl.TLSVersion.TLSv1
context.maximum_version = ssl.TLSVersion.TLSv1_1
context.load_cert_chain(pem)


class Handler(socketserver.StreamRequestHandler):
    rbufsize = 0  # nothing of the handshake may vanish into a read buffer

    def reply(self, text):
        self.wfile.write(text.encode("ascii") + b"\r\n")

    def plain_preamble(self):
        """True once the client asked for TLS."""
        if mode == "tls":
            return True
        self.reply("220 legacy ready")
        for line in self.rfile:
            command = line.strip().upper()
            if mode == "smtp" and command.startswith((b"EHLO", b"HELO")):
                self.reply("250-legacy\r\n250 STARTTLS")
            elif mode == "smtp" and command == b"STARTTLS":
                self.reply("220 go ahead")
                return True
            elif mode == "ftp" and command.startswith(b"AUTH"):
                self.reply("234 go ahead")
                return True
            else:
                self.reply("530 TLS first")
        return False

    def handle(self):
        if not self.plain_preamble():
            return
        try:
            tls = context.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        with open("handshakes.log", "a", encoding="ascii") as log:
            log.write(tls.version() + "\n")
        tls.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


Server(("127.0.0.1", port), Handler).serve_forever()
