#!/usr/bin/env python3
"""Simulator of the update server, reached as a plain HTTP proxy on 127.0.0.1.

The program's internet client sends absolute addresses to a proxy ("GET
http://host/path HTTP/1.1"); this simulator answers them from a folder, so no
request leaves the machine:

  ROOT/files/NAME   served for any address whose last path part is NAME
                    (without regard to case): the release index and the
                    packages; everything else gets 404.
  ROOT/rate         optional: bytes per second for the bodies (slow enough to
                    press Cancel during a download); unlimited without it.
  ROOT/fault        optional, read at each request: a word, and the name of
                    the one file it holds for (all requests without a name):
                      refuse      close the connection without an answer
                      stall       answer nothing and keep the connection open
                      stall-body  the headers and half the body, then nothing
                                  more while the connection stays open
                      early       the headers with the full length, then half
                                  the body, then close
                      status:N    answer with status N
  ROOT/requests.log every request line, one a line.

Prints "update_proxy port=N" once it listens, and ends by itself after
--lifetime seconds.
"""
import argparse
import os
import socket
import socketserver
import sys
import threading
import time

ROOT = "."


def read_word(name):
    try:
        with open(os.path.join(ROOT, name)) as f:
            return f.read().strip()
    except OSError:
        return ""


def find_file(target):
    path = target
    if "://" in path:
        path = path.split("://", 1)[1]
        path = path[path.find("/"):] if "/" in path else "/"
    path = path.split("?", 1)[0]
    name = path.rstrip("/").rsplit("/", 1)[-1].lower()
    folder = os.path.join(ROOT, "files")
    try:
        for entry in os.listdir(folder):
            if entry.lower() == name:
                return os.path.join(folder, entry)
    except OSError:
        pass
    return None


class Handler(socketserver.StreamRequestHandler):
    timeout = 60

    def send_body(self, body, rate):
        chunk = 4096
        for at in range(0, len(body), chunk):
            self.wfile.write(body[at:at + chunk])
            self.wfile.flush()
            if rate > 0:
                time.sleep(chunk / rate)

    def handle(self):
        try:
            line = self.rfile.readline(8192).decode("latin-1").strip()
            while True:
                header = self.rfile.readline(8192)
                if not header or header in (b"\r\n", b"\n"):
                    break
        except (OSError, socket.timeout):
            return
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(line + "\n")
        parts = line.split()
        target = parts[1] if len(parts) >= 2 else "/"
        fault, _, only = read_word("fault").partition(" ")
        if only and not target.lower().endswith("/" + only.strip().lower()):
            fault = ""
        if fault == "refuse":
            return
        if fault == "stall":
            self.hold()
            return
        if fault.startswith("status:"):
            code = int(fault.split(":", 1)[1])
            self.answer(code, b"simulated status\n", 0)
            return
        path = find_file(target)
        if not path:
            self.answer(404, b"not found\n", 0)
            return
        with open(path, "rb") as f:
            body = f.read()
        rate = int(read_word("rate") or 0)
        if fault in ("early", "stall-body"):
            self.answer(200, body, rate, cut=len(body) // 2)
            if fault == "stall-body":
                self.hold()
        else:
            self.answer(200, body, rate)

    def hold(self):
        """Keeps the connection open until the client gives up (a minute at most)."""
        self.request.settimeout(1)
        end = time.time() + 60
        while time.time() < end:
            try:
                if not self.request.recv(1):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    def answer(self, code, body, rate, cut=None):
        reason = {200: "OK", 404: "Not Found"}.get(code, "Status")
        head = (f"HTTP/1.1 {code} {reason}\r\nContent-Type: application/octet-stream\r\n"
                f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n")
        try:
            self.wfile.write(head.encode("ascii"))
            self.send_body(body if cut is None else body[:cut], rate)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=int, default=600)
    args = parser.parse_args()
    ROOT = os.path.abspath(args.root)
    server = Server(("127.0.0.1", args.port), Handler)
    print(f"update_proxy port={server.server_address[1]}", flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
