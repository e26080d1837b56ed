#!/usr/bin/env python3
"""Sends one command line to the simulated box's control port and prints its
answer: netbox_ctl.py CONTROL_PORT COMMAND (the port is NETBOX_CONTROL of
run_with_netbox.sh)."""
import socket
import sys

with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10) as s:
    s.sendall(sys.argv[2].encode() + b"\n")
    s.shutdown(socket.SHUT_WR)
    print(s.makefile(encoding="latin-1").read().strip())
