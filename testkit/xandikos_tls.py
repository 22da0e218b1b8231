#!/usr/bin/python3
"""Debian's Xandikos as a CardDAV server for PhonebookPull's tests, served over TLS with a
certificate the test made (Xandikos itself speaks plain HTTP and leaves TLS and logins to a
proxy; here its aiohttp application is served with an SSL context instead). One principal
/user/ with its default address book; /.well-known/carddav leads to the root, as Xandikos's
own server does. Any login is taken. Prints "READY" once it listens.
"""
import argparse
import logging
import os
import ssl

from aiohttp import web
from xandikos.web import (WELLKNOWN_DAV_PATHS, RedirectDavHandler, XandikosApp,
                          XandikosBackend)

parser = argparse.ArgumentParser()
parser.add_argument("--directory", required=True)
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
args = parser.parse_args()

logging.basicConfig(level=logging.WARNING)
PRINCIPAL = "/user/"
os.makedirs(args.directory, exist_ok=True)
backend = XandikosBackend(args.directory)
backend._mark_as_principal(PRINCIPAL)
if not backend.get_resource(PRINCIPAL):
    backend.create_principal(PRINCIPAL, create_defaults=True)
dav = XandikosApp(backend, current_user_principal=PRINCIPAL)


async def handler(request):
    return await dav.aiohttp_handler(request, "/")


app = web.Application()
for path in WELLKNOWN_DAV_PATHS:
    app.router.add_route("*", path, RedirectDavHandler("/").__call__)
app.router.add_route("*", "/{path_info:.*}", handler)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(args.cert, args.key)
web.run_app(app, host="127.0.0.1", port=args.port, ssl_context=context,
            print=lambda *_: print("READY", flush=True))
