"""The serving part that the tests' python HTTP stand-ins share: python's http.server on
127.0.0.1 (on ::1 when QUILMIP_TEST_LISTEN says so), over TLS when the command line names a
certificate and a key."""
import http.server
import os
import socket
import ssl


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


def serve(port, handler, argv):
    """Serves handler on the port; argv[3] and argv[4], when given, are certificate and key."""
    address = os.environ.get("QUILMIP_TEST_LISTEN", "127.0.0.1")
    if address == "::1":
        Server.address_family = socket.AF_INET6
    server = Server((address, port), handler)
    if len(argv) > 4:
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.context.load_cert_chain(argv[3], argv[4])
    server.serve_forever()
