#!/usr/bin/python3
"""SMTP server for RingWatch's tests (aiosmtpd), on loopback.

Saves every message it accepts as <outdir>/<n>.eml and logs each session event (AUTH with its
mechanism and whether TLS was up, MAIL FROM, RCPT TO) as JSON lines in <outdir>/events.jsonl.
Prints "READY <port>" once it listens. --silent accepts connections and never answers.
"""
import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--outdir", required=True)
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--silent", action="store_true")
parser.add_argument("--refuse-starttls", action="store_true")  # offers it, answers 454
parser.add_argument("--plain-only", action="store_true")  # AUTH PLAIN, no LOGIN
parser.add_argument("--lifetime", type=float, default=120.0)
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--stall-every", type=int, default=0)  # every n-th message waits ...
parser.add_argument("--stall-seconds", type=float, default=0.0)  # ... this long before its 250
args = parser.parse_args()


def log(event):
    with open(os.path.join(args.outdir, "events.jsonl"), "a") as f:
        f.write(json.dumps(event) + "\n")


def ready():
    print("READY %d" % args.port, flush=True)


if args.silent:
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.host, args.port))
    server.listen(5)
    ready()
    held = []
    server.settimeout(0.5)
    deadline = time.time() + args.lifetime
    while time.time() < deadline:
        try:
            held.append(server.accept()[0])  # accepted, never answered
        except socket.timeout:
            pass
    sys.exit(0)

import asyncio  # noqa: E402

from aiosmtpd.controller import Controller  # noqa: E402
from aiosmtpd.smtp import SMTP, AuthResult  # noqa: E402


class RefusingSMTP(SMTP):
    async def smtp_STARTTLS(self, arg):
        log({"starttls": "refused"})
        await self.push("454 4.7.0 TLS not available due to temporary reason")


class PeerController(Controller):
    def factory(self):
        server = RefusingSMTP if args.refuse_starttls else SMTP
        return server(self.handler, **self.SMTP_kwargs)

count = 0


class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        with open(os.path.join(args.outdir, "%d.eml" % count), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        log({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
             "tls": getattr(session, "ssl", None) is not None})
        if args.stall_every and count % args.stall_every == 0:
            await asyncio.sleep(args.stall_seconds)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    tls = getattr(session, "ssl", None) is not None
    user = auth_data.login.decode() if isinstance(auth_data.login, bytes) else auth_data.login
    password = (auth_data.password.decode() if isinstance(auth_data.password, bytes)
                else auth_data.password)
    ok = user == args.user and password == args.password
    log({"auth": mechanism, "tls": tls, "user": user, "ok": ok})
    return AuthResult(success=ok, handled=False)


# The greeting's name given: looked up for every session, it waits on a resolver that a test's
# network namespace does not have.
kwargs = dict(hostname=args.host, port=args.port, authenticator=authenticator,
              auth_require_tls=False, server_hostname="smtp.ringwatch.test")
if args.cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    kwargs["tls_context"] = context
if args.plain_only:
    kwargs["auth_exclude_mechanism"] = ["LOGIN"]
controller = PeerController(Handler(), **kwargs)
controller.start()
ready()
done = threading.Event()
done.wait(args.lifetime)
controller.stop()
