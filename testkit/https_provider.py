#!/usr/bin/python3
"""Stand-in OAuth 2.0 and contacts-feed provider for PhonebookPull's tests: HTTPS on 127.0.0.1
with a certificate the test made. Logs every request (method, path, version, headers, body) as
JSON lines in <log>. Prints "READY <port>" once it listens.

--token-mode: ok (access and refresh token), http400 (400 Bad Request), array (a JSON array),
norefresh (access token only), notjson, hang (the token request is never answered), badclient
(401 invalid_client, as for a wrong client secret), code (only
the code "4/good" is exchanged; any other is refused as a real provider refuses a wrong or
expired one).
--feed: file served at /m8/feeds/contacts/default/full (with the access token only; 401 else).
--consent: what the consent page at /o/oauth2/v2/auth answers for a loopback redirect: grant
(a redirect with a code and the state) or deny (error=access_denied). The code is exchanged only
with the PKCE verifier of the challenge it was given for (S256).
--cards: a .vcf file served as one CardDAV address book under /carddav/, with the access token
(Bearer) only; /.well-known/carddav leads there.
--well-known: where /.well-known/carddav redirects (another server's address); default its own
principal.
--dav-mode: how the book's REPORT answers: ok, nodata (addressbook-query lists the cards
without address-data; addressbook-multiget gives it for the hrefs asked), cutshort (a 507
response for the book after the cards), slow (the reply in pieces of about 4 KB, 0.2 s apart).
"""
import argparse
import base64
import hashlib
import http.server
import json
import re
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
parser.add_argument("--consent", default="grant")
parser.add_argument("--cards", default="")
parser.add_argument("--dav-mode", default="ok")
parser.add_argument("--well-known", default="")
parser.add_argument("--empty-on-refresh", default="")
parser.add_argument("--empty-on-code", default="")
args = parser.parse_args()

ACCESS_TOKEN = "ya29.test-access-token"
REFRESH_TOKEN = "1/test-refresh-token"
LOOPBACK_CODE = "4/loopback-code"
challenges = {}  # code -> (S256 challenge, redirect_uri) it was issued for
# The refresh token the provider takes; "rotate" gives a new one with every refresh, as
# providers that renew their tokens do, and refuses the one before.
refresh_tokens = {"current": REFRESH_TOKEN, "issued": 0}

PRINCIPAL = "/carddav/v1/principals/me/"
HOME = PRINCIPAL + "lists/"
BOOK = HOME + "default/"


def cards():
    if not args.cards:
        return []
    with open(args.cards, "rb") as f:
        text = f.read().decode("utf-8")
    chunks = [c for c in text.split("END:VCARD") if "BEGIN:VCARD" in c]
    return [(c + "END:VCARD").strip() + "\r\n" for c in chunks]


def multistatus(responses):
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<d:multistatus xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">']
    for href, props in responses:
        out.append("<d:response><d:href>%s</d:href><d:propstat><d:prop>%s</d:prop>"
                   "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>" % (href, props))
    out.append("</d:multistatus>")
    return "\n".join(out)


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
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode()).items()}
        if args.token_mode == "badclient":
            return self.reply(401, '{"error":"invalid_client"}')
        if form.get("grant_type") == "refresh_token" and "code_verifier" not in form:
            if form.get("refresh_token") != refresh_tokens["current"]:
                return self.reply(400, '{"error":"invalid_grant"}')
            token = {"access_token": ACCESS_TOKEN, "expires_in": 3600}
            if args.empty_on_refresh:
                open(args.empty_on_refresh, "wb").close()
            if args.token_mode == "rotate":
                refresh_tokens["issued"] += 1
                refresh_tokens["current"] = "%s-%d" % (REFRESH_TOKEN, refresh_tokens["issued"])
                token["refresh_token"] = refresh_tokens["current"]
            return self.reply(200, json.dumps(token))
        if "code_verifier" in form:
            if args.empty_on_code:
                open(args.empty_on_code, "wb").close()
            digest = hashlib.sha256(form["code_verifier"].encode()).digest()
            computed = base64.urlsafe_b64encode(digest).rstrip(b"=").decode()
            # The code is bound to its challenge and to the redirect it was sent to.
            if challenges.pop(form.get("code", ""), None) != (computed,
                                                              form.get("redirect_uri", "")):
                return self.reply(400, '{"error":"invalid_grant",'
                                       '"error_description":"Invalid code verifier."}')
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
            token["refresh_token"] = refresh_tokens["current"]
        return self.reply(200, json.dumps(token))

    def consent(self):
        query = {k: v[0] for k, v in urllib.parse.parse_qs(
            urllib.parse.urlsplit(self.path).query).items()}
        redirect = query.get("redirect_uri", "")
        if not redirect.startswith("http://127.0.0.1:") or \
                query.get("code_challenge_method") != "S256":
            return self.reply(400, "bad request", "text/plain")
        if args.consent == "deny":
            answer = {"error": "access_denied", "state": query.get("state", "")}
        else:
            challenges[LOOPBACK_CODE] = (query.get("code_challenge", ""), redirect)
            answer = {"code": LOOPBACK_CODE, "state": query.get("state", ""),
                      "scope": query.get("scope", "")}
        self.send_response(302)
        self.send_header("Location", redirect + "?" + urllib.parse.urlencode(answer))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def dav(self, body):
        if self.path == "/.well-known/carddav":
            self.send_response(301)
            self.send_header("Location", args.well_known or PRINCIPAL)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.headers.get("Authorization") != "Bearer " + ACCESS_TOKEN:
            return self.reply(401, "", "text/plain")
        if self.command == "REPORT" and self.path == BOOK:
            return self.book_report(body)
        principal = ("<d:current-user-principal><d:href>%s</d:href></d:current-user-principal>"
                     "<card:addressbook-home-set><d:href>%s</d:href></card:addressbook-home-set>"
                     % (PRINCIPAL, HOME))
        if self.path == PRINCIPAL:
            return self.reply(207, multistatus([(PRINCIPAL, principal)]), "application/xml")
        if self.path == HOME:
            listing = [(HOME, "<d:resourcetype><d:collection/></d:resourcetype>")]
            if self.headers.get("Depth") == "1":
                listing.append((BOOK, "<d:resourcetype><d:collection/><card:addressbook/>"
                                      "</d:resourcetype><d:displayname>My Contacts</d:displayname>"))
            return self.reply(207, multistatus(listing), "application/xml")
        if self.path == BOOK:
            return self.reply(207, multistatus([(BOOK, "<d:resourcetype><d:collection/>"
                                                       "<card:addressbook/></d:resourcetype>")]),
                              "application/xml")
        return self.reply(404, "", "text/plain")

    def book_report(self, body):
        def card(i, c, data=True):
            return (BOOK + "%d.vcf" % i, "<d:getetag>\"%d\"</d:getetag>" % i +
                    ("<card:address-data>%s</card:address-data>"
                     % c.replace("&", "&amp;").replace("<", "&lt;") if data else ""))
        every = list(enumerate(cards()))
        mode = args.dav_mode
        if b"addressbook-multiget" in body:
            asked = set(re.findall(r"<d:href>([^<]*)</d:href>", body.decode("utf-8")))
            found = [card(i, c) for i, c in every if BOOK + "%d.vcf" % i in asked]
        else:
            found = [card(i, c, mode != "nodata") for i, c in every]
        text = multistatus(found)
        if mode == "cutshort":
            text = text.replace("</d:multistatus>", "<d:response><d:href>%s</d:href><d:status>"
                                "HTTP/1.1 507 Insufficient Storage</d:status></d:response>"
                                "</d:multistatus>" % BOOK)
        if mode != "slow":
            return self.reply(207, text, "application/xml; charset=utf-8")
        data = text.encode("utf-8")
        self.send_response(207)
        self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        for at in range(0, len(data), 4096):
            self.wfile.write(data[at:at + 4096])
            self.wfile.flush()
            time.sleep(0.2)

    def do_PROPFIND(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(body)
        self.dav(body)

    do_REPORT = do_PROPFIND

    def do_GET(self):
        self.record(b"")
        if self.path.startswith("/o/oauth2/v2/auth"):
            return self.consent()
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
