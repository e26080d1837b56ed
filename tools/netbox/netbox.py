#!/usr/bin/env python3
"""Simulator of the network interface box, for tests of LANCAB.DLL.

Serves the box's HTTP/1.0 resources on 127.0.0.1, records every request it
receives byte for byte, and plays the serial tunnel: after the serial form
request it accepts a raw TCP connection on its tunnel port, records what the
client sends there and sends what the test asks it to. With loggers on its
serial port ("tunnel-bus") it passes the tunnel's bytes to them and their
replies back, as the real box does.

Ports (printed on one line at start):
  port     the box's HTTP port
  control  the test's control port (one command line per connection)
  tunnel   the port on which the box serves the tunnel (1000..50000)
  dead     a port in 1000..50000 that refuses every connection
  hang     a port in 1000..50000 whose connections never complete (its
           queue of pending connections is full and never taken)

Script 2 (POST /script02.cgi with the form fields "delayTime", "cntOut",
"cntIn" and "dataBuf") is the box's bus exchange, played against simulated
family K loggers (tools/ptycom/bus_k_devices.py, addresses from
VT_BUSK_ADDRESSES, received frames logged to VT_BUSK_LOG):
  - dataBuf holds cntOut bytes as two hexadecimal digits each, without
    separators (blanks only when cntOut is 0); they go to the bus.
  - cntIn 0: nothing is awaited; the answer is "OK 0".
  - cntIn above 0 after bytes went out: the answer carries the one reply
    frame the loggers sent (02, L, four more header bytes, L + 1 words), or
    whatever arrived within delayTime x 10 ms.
  - cntIn above 0 with nothing sent: the next cntIn bytes the bus delivered
    (the rest of a fast block), fewer when no more came in time.
  The answer is "OK", a blank, the decimal count of bytes, then a blank and
  two upper-case hexadecimal digits for each byte ("OK 3 02 01 FF").
  It must fit the client's 1100-byte reply buffer with its closing zero:
  1099 characters at most, so up to 364 bytes. A longer answer is not sent;
  the box answers "ERR reply too long" instead, which the client reports as
  a failed run. Bad fields give "ERR fields".
Other scripts, and script 2 without those fields, answer what "reply" set.

The serial form (GET /iChiphtml/forms.htm?LPRT=port&SNSI=b,8,p,1,0) sets the
box's serial line: the box keeps the SNSI text (baud code, data bits, parity
letter, stop bits, flow control) and answers with "I/OK". The simulator serves
its tunnel on its one tunnel port only: a form that names another port gets
"I/OK" as well, but nothing listens there.

The tunnel's serial side: without loggers the tunnel only records and sends
on command. "tunnel-bus" puts simulated family K loggers
(tools/ptycom/bus_k_devices.py, addresses from VT_BUSK_ADDRESSES) on the
box's serial port, their line set as given (default 5,8,N,1,0: 9600 baud,
8 data bits, no parity). Bytes from the tunnel client reach them only while
the box's line, as the last serial form set it, matches theirs (otherwise
they see noise and never answer); everything they send goes to the tunnel
client at once. The bytes still appear in "tunnel-received".

Control commands (answer, then the connection closes):
  clear                 forget requests and tunnel bytes, take the loggers off the
                        tunnel, fault none, reply "OK"
  fault NAME            none | busy | status:CODE | pathstatus:PATH:CODE | slow | longheader | drop |
                        noiok | refuse | tunnel-close | tunnel-flood |
                        slowread | stall
  reply HEX             body of script answers
  requests              every recorded request: "<length>\\n<bytes>" each
  tunnel-send HEX       send bytes to the tunnel client
  tunnel-received       hex of the bytes the tunnel client sent
  tunnel-state          none | open | closed (closed: the client hung up)
  tunnel-count          how many tunnel connections were accepted
  tunnel-bus [SNSI]     loggers on the serial port, their line SNSI
  tunnel-bus-sent       how many bytes the loggers sent into the tunnel
  serial-line           the SNSI text of the last serial form ("none")

Faults:
  busy          every request is answered "HTTP/1.0 403"
  status:CODE   every request is answered "HTTP/1.0 CODE"
  pathstatus:PATH:CODE
                requests for PATH are answered "HTTP/1.0 CODE", others as usual
  slow          answers come after --slow seconds (default 4)
  longheader    the answer's header runs on for 2000 bytes without ending
  drop          half an answer, then the connection is reset
  noiok         the serial form is answered without "I/OK"
  refuse        the tunnel port refuses connections
  tunnel-close  the box closes each tunnel connection right after accepting it
  tunnel-flood  the box sends bytes to the tunnel client without a pause for
                as long as the fault stays set and the connection is open
  slowread      the box waits a second after a request's header before it
                reads the body
  stall         the box reads a request's header, then nothing more for
                --slow seconds, and closes the connection
"""

import argparse
import os
import random
import select
import socket
import struct
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ptycom"))
import bus_k_devices  # noqa: E402

# The client's script reply buffer, its closing zero included.
SCRIPT_REPLY_BUFFER = 1100


class TunnelBus(bus_k_devices.BusKDevice):
    """The loggers on the box's serial port in tunnel mode: what they send
    goes to the tunnel client."""

    def __init__(self, line):
        super().__init__(-1)
        self.line = line
        self.conn = None
        self.sent = 0

    def send(self, data):
        self.note(">", data)
        self.sent += len(data)
        if self.conn is not None:
            try:
                self.conn.sendall(data)
            except OSError:
                pass


class ScriptBus(bus_k_devices.BusKDevice):
    """The loggers behind the box: what they send is kept for the script."""

    def __init__(self):
        super().__init__(-1)
        self.incoming = bytearray()

    def send(self, data):
        self.note(">", data)
        self.incoming += data


def script_answer(data):
    """The text of a script-2 answer carrying these bytes, or None when it
    would not fit the client's reply buffer."""
    text = "OK %d" % len(data) + "".join(" %02X" % b for b in data)
    return text if len(text) <= SCRIPT_REPLY_BUFFER - 1 else None


def take_frame(stream):
    """Length of the first whole reply frame at the start of stream (bytes
    before its 0x02 are dropped from stream), 0 when none is complete."""
    while stream and stream[0] != 0x02:
        del stream[0]
    if len(stream) < 2:
        return 0
    size = 2 * stream[1] + 8
    return size if len(stream) >= size else 0

HOST = "127.0.0.1"
REASONS = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
           404: "Not Found", 500: "Internal Server Error"}
MAX_HEADER = 65536
MAX_BODY = 64 * 1024 * 1024
IO_TIMEOUT = 20.0


class Box:
    def __init__(self, slow_seconds):
        self.lock = threading.Lock()
        self.slow_seconds = slow_seconds
        self.requests = []
        self.fault = "none"
        self.reply = b"OK"
        self.tunnel_conn = None
        self.tunnel_state = "none"
        self.tunnel_rx = bytearray()
        self.tunnel_count = 0
        self.tunnel_listener = None
        self.tunnel_port = 0
        self.bus = ScriptBus()
        self.serial_line = "none"
        self.tunnel_bus = None

    def log(self, text):
        sys.stderr.write("netbox: %s\n" % text)
        sys.stderr.flush()

    # ---- HTTP side ----------------------------------------------------
    def read_request(self, conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return data
            data += chunk
            if len(data) > MAX_HEADER:
                return data
        head, _, rest = data.partition(b"\r\n\r\n")
        with self.lock:
            slowread = self.fault == "slowread"
            stall = self.fault == "stall"
        if stall:
            # The body stays unread: the client's sends find no room.
            time.sleep(self.slow_seconds)
            return head + b"\r\n\r\n" + rest
        if slowread:
            # Let the client's socket buffers fill up before taking the body.
            time.sleep(1.0)
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                try:
                    length = min(int(value.strip()), MAX_BODY)
                except ValueError:
                    length = 0
        body = bytearray(rest)
        while len(body) < length:
            chunk = conn.recv(1 << 20)
            if not chunk:
                break
            body += chunk
        return head + b"\r\n\r\n" + bytes(body)

    def answer_for(self, request, fault):
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        target = parts[1] if len(parts) > 1 else ""
        # Through a proxy the request line names the box absolutely.
        if target.lower().startswith("http://"):
            slash = target.find("/", 7)
            target = target[slash:] if slash >= 0 else "/"
        path = target.split("?", 1)[0]
        if fault == "busy":
            return 403, b""
        if fault.startswith("status:"):
            return int(fault[7:]), b""
        if fault.startswith("pathstatus:"):
            fault_path, _, code = fault[11:].rpartition(":")
            if path == fault_path:
                return int(code), b""
        if path == "/lock.cgi":
            return (200, b"") if b"\r\nAuthorization: Basic " in request else (404, b"")
        if path == "/iChiphtml/forms.htm":
            query = dict(urllib.parse.parse_qsl(target.partition("?")[2], keep_blank_values=True))
            if "SNSI" in query:
                with self.lock:
                    self.serial_line = query["SNSI"]
            page = b"<html><body>form stored</body></html>\r\n"
            if fault != "noiok":
                page = b"<html><body>I/OK</body></html>\r\n"
            return 200, page
        if path == "/script02.cgi":
            answer = self.bus_script(request)
            if answer is not None:
                return 200, answer
        if path.startswith("/script") and path.endswith(".cgi"):
            return 200, self.reply
        return 200, b""

    def bus_script(self, request):
        """Script 2's bus exchange; None when the request carries none of
        its fields (then the box answers as for any script)."""
        body = request.partition(b"\r\n\r\n")[2].strip().decode("latin-1")
        fields = dict(urllib.parse.parse_qsl(body, keep_blank_values=True))
        if not {"cntOut", "cntIn", "dataBuf"} <= fields.keys():
            return None
        try:
            count_out = int(fields["cntOut"])
            count_in = int(fields["cntIn"])
            wait = max(0, int(fields.get("delayTime", "0"))) * 0.01
            text = fields["dataBuf"].strip()
            data = bytes.fromhex(text) if text else b""
        except ValueError:
            return b"ERR fields"
        if count_out < 0 or len(data) != count_out:
            return b"ERR fields"
        with self.lock:
            bus = self.bus
            if data:
                bus.incoming.clear()
                bus.received(data)
            if count_in <= 0:
                return b"OK 0"
            deadline = time.monotonic() + wait
            while True:
                if data:
                    size = take_frame(bus.incoming)
                else:
                    size = count_in if len(bus.incoming) >= count_in else 0
                if size or time.monotonic() >= deadline:
                    break
                self.lock.release()
                time.sleep(0.01)
                self.lock.acquire()
            if not size:
                size = len(bus.incoming) if data else min(count_in, len(bus.incoming))
            reply = bytes(bus.incoming[:size])
            del bus.incoming[:size]
        text = script_answer(reply)
        if text is None:
            self.log("script 2: an answer of %d bytes does not fit the reply buffer" % len(reply))
            return b"ERR reply too long"
        return text.encode("ascii")

    def serve_http(self, conn):
        conn.settimeout(IO_TIMEOUT)
        try:
            request = self.read_request(conn)
            with self.lock:
                self.requests.append(request)
                fault = self.fault
                slow = self.slow_seconds
            self.log("request %r" % request[:120])
            if fault == "stall":
                return
            if fault == "slow":
                time.sleep(slow)
            if fault == "drop":
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-")
                time.sleep(0.2)
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return
            if fault == "longheader":
                conn.sendall(b"HTTP/1.0 200 OK\r\nX-Filler: " + b"x" * 2000 + b"\r\n\r\nOK")
                return
            code, body = self.answer_for(request, fault)
            head = "HTTP/1.0 %d %s\r\nContent-Type: text/plain\r\n\r\n" % (code, REASONS.get(code, "X"))
            conn.sendall(head.encode("latin-1") + body)
        except OSError as error:
            self.log("http: %s" % error)
        finally:
            conn.close()

    # ---- tunnel side --------------------------------------------------
    def open_tunnel_listener(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if self.tunnel_port:
            listener.bind((HOST, self.tunnel_port))
        else:
            bind_in_range(listener)
            self.tunnel_port = listener.getsockname()[1]
        listener.listen(4)
        listener.settimeout(0.2)
        self.tunnel_listener = listener

    def close_tunnel_listener(self):
        if self.tunnel_listener is not None:
            # shutdown first: a listener that another thread is polling
            # would otherwise go on taking connections until the poll ends.
            try:
                self.tunnel_listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.tunnel_listener.close()
            self.tunnel_listener = None

    def tunnel_accept_loop(self, stop):
        while not stop.is_set():
            with self.lock:
                listener = self.tunnel_listener
            if listener is None:
                time.sleep(0.1)
                continue
            try:
                conn, _ = listener.accept()
            except (socket.timeout, OSError):
                continue
            with self.lock:
                self.tunnel_count += 1
                if self.tunnel_conn is not None:
                    self.tunnel_conn.close()
                fault = self.fault
                if fault == "tunnel-close":
                    conn.close()
                    self.tunnel_conn = None
                    self.tunnel_state = "closed"
                    continue
                self.tunnel_conn = conn
                self.tunnel_state = "open"
            threading.Thread(target=self.tunnel_reader, args=(conn,), daemon=True).start()
            if fault == "tunnel-flood":
                threading.Thread(target=self.tunnel_flood, args=(conn,), daemon=True).start()

    def tunnel_flood(self, conn):
        """Sends small chunks whenever the connection takes them, so the
        client's reader always has bytes to store."""
        chunk = bytes(range(256)) * 2
        while True:
            with self.lock:
                if self.tunnel_conn is not conn or self.fault != "tunnel-flood":
                    return
            try:
                _, writable, _ = select.select([], [conn], [], 0.2)
                if writable:
                    conn.send(chunk)
            except (OSError, ValueError):
                return

    def tunnel_reader(self, conn):
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                chunk = b""
            with self.lock:
                if not chunk:
                    if self.tunnel_conn is conn:
                        self.tunnel_state = "closed"
                        self.tunnel_conn = None
                    return
                self.tunnel_rx += chunk
                bus = self.tunnel_bus
                line = self.serial_line
            if bus is None:
                continue
            if line != bus.line:
                self.log("tunnel: box line %s, loggers on %s: they hear noise" % (line, bus.line))
                continue
            # Only this thread feeds the loggers; a late reply holds it up
            # as it holds up the bus.
            bus.conn = conn
            bus.received(chunk)

    # ---- control ------------------------------------------------------
    def control(self, line):
        command, _, argument = line.strip().partition(" ")
        with self.lock:
            if command == "clear":
                self.requests = []
                self.bus.incoming.clear()
                self.tunnel_rx = bytearray()
                self.tunnel_count = 0
                self.tunnel_bus = None
                self.reply = b"OK"
                self.set_fault("none")
                return b"ok"
            if command == "fault":
                self.set_fault(argument)
                return b"ok"
            if command == "reply":
                self.reply = bytes.fromhex(argument)
                return b"ok"
            if command == "requests":
                return b"".join(b"%d\n" % len(r) + r for r in self.requests)
            if command == "tunnel-send":
                if self.tunnel_conn is None:
                    return b"none"
                try:
                    self.tunnel_conn.sendall(bytes.fromhex(argument))
                except OSError:
                    return b"failed"
                return b"ok"
            if command == "tunnel-received":
                return self.tunnel_rx.hex().encode()
            if command == "tunnel-state":
                return self.tunnel_state.encode()
            if command == "tunnel-count":
                return b"%d" % self.tunnel_count
            if command == "tunnel-bus":
                self.tunnel_bus = TunnelBus(argument.strip() or "5,8,N,1,0")
                return b"ok"
            if command == "tunnel-bus-sent":
                return b"%d" % (self.tunnel_bus.sent if self.tunnel_bus else 0)
            if command == "serial-line":
                return self.serial_line.encode("latin-1")
        return b"unknown"

    def set_fault(self, name):
        self.fault = name or "none"
        if self.fault == "refuse":
            self.close_tunnel_listener()
        elif self.tunnel_listener is None:
            self.open_tunnel_listener()

    def serve_control(self, conn):
        conn.settimeout(IO_TIMEOUT)
        try:
            data = b""
            while b"\n" not in data and len(data) < 1 << 20:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            conn.sendall(self.control(data.decode("latin-1")))
        except OSError as error:
            self.log("control: %s" % error)
        finally:
            conn.close()


def bind_in_range(sock):
    """Binds to a free port in 20000..49999, inside the box's tunnel port range."""
    for _ in range(200):
        try:
            sock.bind((HOST, random.randint(20000, 49999)))
            return
        except OSError:
            continue
    raise OSError("no free port")


def full_listener():
    """A listening socket that never accepts, its queue filled by connections
    of its own: further connection attempts get no answer at all."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    bind_in_range(sock)
    sock.listen(0)
    fillers = []
    for _ in range(4):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        try:
            filler.connect(sock.getsockname())
        except BlockingIOError:
            pass
        fillers.append(filler)
    time.sleep(0.2)
    return sock, fillers


def serve_forever(listener, handler, stop):
    listener.settimeout(0.2)
    while not stop.is_set():
        try:
            conn, _ = listener.accept()
        except (socket.timeout, OSError):
            continue
        conn.settimeout(None)
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def listening_socket(port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((HOST, port))
    sock.listen(16)
    return sock


def main():
    parser = argparse.ArgumentParser(description="Simulated network interface box (HTTP/1.0 on 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="HTTP port (0: any free one)")
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--slow", type=float, default=4.0, help="delay of the slow fault in seconds")
    parser.add_argument("--lifetime", type=float, default=1800.0,
                        help="the box ends itself after this many seconds")
    args = parser.parse_args()

    box = Box(args.slow)
    http = listening_socket(args.port)
    control = listening_socket(args.control_port)
    box.open_tunnel_listener()
    # Bound but never listening: connections to it are refused.
    dead = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    bind_in_range(dead)
    hang, fillers = full_listener()

    stop = threading.Event()
    threads = [
        threading.Thread(target=serve_forever, args=(http, box.serve_http, stop), daemon=True),
        threading.Thread(target=serve_forever, args=(control, box.serve_control, stop), daemon=True),
        threading.Thread(target=box.tunnel_accept_loop, args=(stop,), daemon=True),
    ]
    for thread in threads:
        thread.start()
    print("netbox port=%d control=%d tunnel=%d dead=%d hang=%d" % (
        http.getsockname()[1], control.getsockname()[1], box.tunnel_port, dead.getsockname()[1],
        hang.getsockname()[1]), flush=True)
    try:
        stop.wait(args.lifetime)
    except KeyboardInterrupt:
        pass
    stop.set()


if __name__ == "__main__":
    main()
