#!/usr/bin/python3
"""A scripted stand-in for the release service, for the updater's tests.

Serves HTTPS on 127.0.0.1:443 (inside the tests' private network namespace,
where the approved host names map to 127.0.0.1). Each request is answered from
the scenario file SERVER_DIR/scenario.json, read afresh on every connection
and request, and appended to SERVER_DIR/requests.log as "HOST PATH".

scenario.json:
  {"certificate": "approved" | "other",   # which certificate the server shows
   "routes": {"HOST PATH": RESPONSE, ...}}
RESPONSE:
  {"status": 200, "headers": {"Location": "..."},
   "body": "text" | "file": "unix path",
   "chunk": bytes per write (default 65536), "delay": seconds before each write}
A request without a route gets 404.
"""
import json
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

server_dir = sys.argv[1]
pki_dir = sys.argv[2]
log_lock = threading.Lock()


def scenario():
    try:
        with open(os.path.join(server_dir, "scenario.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def context_for(name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki_dir, name + ".pem"), os.path.join(pki_dir, name + ".key"))
    return context


approved_context = context_for("approved")
other_context = context_for("other")


def choose_certificate(sock, server_name, context):
    if scenario().get("certificate") == "other":
        sock.context = other_context


approved_context.sni_callback = choose_certificate


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        host = self.headers.get("Host", "").split(":")[0].lower()
        key = host + " " + self.path
        with log_lock:
            with open(os.path.join(server_dir, "requests.log"), "a", encoding="utf-8") as log:
                log.write(key + " accept=" + self.headers.get("Accept", "") + "\n")
        response = scenario().get("routes", {}).get(key, {"status": 404, "body": "not found"})
        if "file" in response:
            with open(response["file"], "rb") as f:
                body = f.read()
        else:
            body = response.get("body", "").encode("utf-8")
        self.send_response(response.get("status", 200))
        for name, value in response.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        chunk = response.get("chunk", 65536)
        delay = response.get("delay", 0)
        try:
            for start in range(0, len(body), chunk):
                if delay:
                    time.sleep(delay)
                self.wfile.write(body[start:start + chunk])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


httpd = Server(("127.0.0.1", 443), Handler)
httpd.socket = approved_context.wrap_socket(httpd.socket, server_side=True)
with open(os.path.join(server_dir, "ready"), "w") as ready:
    ready.write(str(os.getpid()))
httpd.serve_forever()
