#!/usr/bin/python3
"""Stand-in OAuth 2.0 and contacts-feed provider for PhonebookPull's tests: HTTPS on 127.0.0.1
with a certificate the test made. Logs every request (method, path, version, headers, body) as
JSON lines in <log>. Prints "READY <port>" once it listens.

--token-mode: ok (access and refresh token), http400 (400 Bad Request), array (a JSON array),
norefresh (access token only), notjson, hang (the token request is never answered), code (only
the code "4/good" is exchanged; any other is refused as a real provider refuses a wrong or
expired one).
--feed: file served at /m8/feeds/contacts/default/full (with the access token only; 401 else).
"""
import argparse
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--feed", required=True)
parser.add_argument("--token-mode", default="ok")
parser.add_argument("--lifetime", type=float, default=120.0)
args = parser.parse_args()

ACCESS_TOKEN = "ya29.test-access-token"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def record(self, body):
        with open(args.log, "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "version": self.request_version,
                                "headers": dict(self.headers.items()),
                                "body": body.decode("utf-8", "replace")}) + "\n")

    def reply(self, status, body, content_type="application/json"):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Set-Cookie", "provider=1; Path=/")
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(body)
        if self.path != "/o/oauth2/token":
            return self.reply(404, "{}")
        mode = args.token_mode
        if mode == "hang":
            time.sleep(args.lifetime)
            return
        if mode == "http400":
            return self.reply(400, '{"error":"invalid_grant"}')
        if mode == "code":
            sent = urllib.parse.parse_qs(body.decode()).get("code", [""])[0]
            if sent != "4/good":
                return self.reply(400, '{"error":"invalid_grant","error_description":"Bad Request"}')
        if mode == "array":
            return self.reply(200, '["access_token"]')
        if mode == "notjson":
            return self.reply(200, "<html>not json</html>", "text/html")
        token = {"access_token": ACCESS_TOKEN, "token_type": "Bearer", "expires_in": 3600}
        if mode != "norefresh":
            token["refresh_token"] = "1/test-refresh-token"
        return self.reply(200, json.dumps(token))

    def do_GET(self):
        self.record(b"")
        if self.path.startswith("/redirect"):
            self.send_response(302)
            self.send_header("Location", "/m8/feeds/contacts/default/full?max-results=999")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not self.path.startswith("/m8/feeds/contacts/default/full"):
            return self.reply(404, "{}")
        if self.headers.get("Authorization") != "OAuth " + ACCESS_TOKEN:
            return self.reply(401, "<errors/>", "application/xml")
        with open(args.feed, "rb") as f:
            return self.reply(200, f.read(), "application/atom+xml; charset=UTF-8")


http.server.ThreadingHTTPServer.daemon_threads = True  # a hanging request ends with us
server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(args.cert, args.key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(args.lifetime, server.shutdown).start()
print("READY %d" % args.port, flush=True)
server.serve_forever()
