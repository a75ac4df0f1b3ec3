#!/usr/bin/python3
"""A real FTP server on 127.0.0.1 for the tests, with a few scripted faults.

Prints "PORT <n>" once it listens, then serves until killed.
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

ap = argparse.ArgumentParser()
ap.add_argument("--home", required=True)
ap.add_argument("--user", default="op")
ap.add_argument("--password", default="secret")
ap.add_argument("--deny-bak", action="store_true", help="refuse to store names ending in .bak")
ap.add_argument("--no-rename-over", action="store_true", help="refuse RNTO onto an existing file")
ap.add_argument("--drop-retr", action="store_true", help="close the connection on every RETR")
ap.add_argument("--temp-fail-retr", action="store_true", help="answer RETR with 450")
ap.add_argument("--readonly-dir", default="", help="a folder (relative to home) where writes are refused")
ap.add_argument("--port", type=int, default=0, help="listen on this port (0: any free one)")
ap.add_argument("--deny-retr", default="", help="answer RETR of this file name with 550 although it exists")
ap.add_argument("--die-in-stor", type=int, default=0,
                help="the whole server stops (as if killed) once a STOR has received this many bytes")
ap.add_argument("--throttle", type=int, default=0, help="bytes per second each way on data connections")
ap.add_argument("--throttle-upload", type=int, default=0,
                help="bytes per second on data connections that carry uploads (downloads at full speed)")
ap.add_argument("--mute-after-login", action="store_true",
                help="after the login, answer no command at all (the connection stays open)")
ap.add_argument("--stall-retr", action="store_true",
                help="answer RETR with 150 and then send nothing on the data connection")
ap.add_argument("--tls-cert", default="", help="PEM with key and certificate: offer AUTH TLS")
ap.add_argument("--tls-required", action="store_true")
args = ap.parse_args()

base = FTPHandler
if args.tls_cert:
    from pyftpdlib.handlers import TLS_FTPHandler
    base = TLS_FTPHandler


class Handler(base):
    def process_command(self, cmd, *cmd_args, **kwargs):
        # The login and the PWD right after it are answered; then silence.
        if args.mute_after_login and self.authenticated and cmd not in ("PWD",):
            return
        return super().process_command(cmd, *cmd_args, **kwargs)

    def ftp_STOR(self, file, mode="w"):
        if args.deny_bak and file.endswith(".bak"):
            self.respond("550 Backups are not allowed here.")
            return
        return super().ftp_STOR(file, mode)

    def ftp_RNTO(self, path):
        if args.no_rename_over and os.path.exists(path):
            self.respond("550 Target exists.")
            return
        if args.deny_bak and path.endswith(".bak"):
            self.respond("550 Backups are not allowed here.")
            return
        return super().ftp_RNTO(path)

    def ftp_RETR(self, file):
        if args.stall_retr:
            # The data connection is open (passive mode connects first) and stays idle.
            self.respond("150 File status okay. About to open data connection.")
            return
        if args.deny_retr and os.path.basename(file) == args.deny_retr:
            self.respond("550 Not now.")
            return
        if args.drop_retr:
            self.close()
            return
        if args.temp_fail_retr:
            self.respond("450 Try again later.")
            return
        return super().ftp_RETR(file)


BaseDTP = DTPHandler
if args.throttle or args.throttle_upload:
    BaseDTP = ThrottledDTPHandler
    BaseDTP.read_limit = args.throttle or args.throttle_upload
    BaseDTP.write_limit = args.throttle
    Handler.dtp_handler = BaseDTP


class DyingDTP(BaseDTP):
    """Stops the whole process mid-upload, leaving what was received on disk."""

    def handle_read(self):
        super().handle_read()
        if self.receive and self.tot_bytes_received >= args.die_in_stor:
            self.file_obj.flush()
            os._exit(9)

    handle_read_event = handle_read


if args.die_in_stor:
    Handler.dtp_handler = DyingDTP

auth = DummyAuthorizer()
auth.add_user(args.user, args.password, args.home, perm="elradfmwMT")
if args.readonly_dir:
    auth.override_perm(args.user, os.path.join(args.home, args.readonly_dir), perm="elr", recursive=True)
Handler.authorizer = auth
Handler.passive_ports = None
Handler.encoding = "utf-8"
if args.tls_cert:
    Handler.certfile = args.tls_cert
    Handler.tls_control_required = args.tls_required
    Handler.tls_data_required = args.tls_required

import logging
logging.basicConfig(level=logging.CRITICAL)

server = FTPServer(("127.0.0.1", args.port), Handler)
print("PORT %d" % server.address[1], flush=True)
server.serve_forever(handle_exit=True)
