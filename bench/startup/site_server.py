"""The benchmark page set over HTTPS, and the clock its load beacon stops.

TLS, the port and the certificate come from the end-to-end harness; what
differs is what is served (bench/site/<host>/, with real content types, so
that every contender gets the same bytes a production server would send)
and the beacon: POST /beacon is timestamped with time.monotonic() as soon as
its request line and headers have been read, in the same process that
spawned the contender."""

from __future__ import annotations

import dataclasses
import http.server
import json
import threading
import time
import urllib.parse
from pathlib import Path
from typing import Callable, Optional

import harness  # tests/e2e/harness.py, put on sys.path by bench.py

SITE = Path(__file__).resolve().parent.parent / "site"

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".png": "image/png",
    ".json": "application/json",
}


@dataclasses.dataclass
class Beacon:
    seq: int
    received: float  # time.monotonic()
    host: str
    data: dict


class BeaconLog:
    """Beacons and requests as they arrive, shared between server threads
    and the benchmark."""

    def __init__(self):
        self._cond = threading.Condition()
        self._beacons: list[Beacon] = []
        self._requests = 0
        self._bytes_sent = 0

    def add(self, received: float, host: str, data: dict) -> None:
        with self._cond:
            self._beacons.append(Beacon(len(self._beacons) + 1, received, host, data))
            self._cond.notify_all()

    def count_request(self, sent: int) -> None:
        with self._cond:
            self._requests += 1
            self._bytes_sent += sent

    def mark(self) -> int:
        with self._cond:
            return len(self._beacons)

    def traffic(self) -> tuple[int, int]:
        """Requests served and body bytes sent so far."""
        with self._cond:
            return self._requests, self._bytes_sent

    def wait(self, since: int, timeout: float, alive: Callable[[], bool]) -> Optional[Beacon]:
        """The first beacon after mark `since`; None on timeout or when
        alive() says the contender has gone."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                if len(self._beacons) > since:
                    return self._beacons[since]
                left = deadline - time.monotonic()
                if left <= 0 or not alive():
                    return None
                self._cond.wait(min(left, 0.2))


class _Handler(http.server.BaseHTTPRequestHandler):
    server_version = "VelmorBench/1"
    protocol_version = "HTTP/1.1"
    timeout = 15

    def log_message(self, fmt, *args):
        self.server.log.write(f"{time.monotonic():.3f} {self._host()} {fmt % args}\n")  # type: ignore[attr-defined]

    def _host(self) -> str:
        host = (self.headers.get("Host") or "").lower() if hasattr(self, "headers") else ""
        return host.rsplit(":", 1)[0]

    def _send(self, status: int, body: bytes = b"", content_type: str = "text/plain") -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
            self.server.state.count_request(len(body))  # type: ignore[attr-defined]

    def do_POST(self):
        received = time.monotonic()
        if urllib.parse.urlsplit(self.path).path != "/beacon":
            self._send(404, b"not found")
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        try:
            data = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            self._send(400, b"bad beacon")
            return
        self.server.state.add(received, self._host(), data)  # type: ignore[attr-defined]
        self._send(204)

    def do_GET(self):
        host = self._host()
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if host not in (harness.HOME_HOST, harness.WWW_HOST):
            self._send(404, b"not found")
            return
        root = (SITE / harness.HOME_HOST).resolve()
        rel = path.lstrip("/")
        if rel == "" or rel.endswith("/"):
            rel += "index.html"
        file = (root / rel).resolve()
        if root not in file.parents or not file.is_file():
            self._send(404, b"not found")
            return
        self._send(200, file.read_bytes(), CONTENT_TYPES.get(file.suffix, "application/octet-stream"))

    do_HEAD = do_GET


def site_server(ca: "harness.TestCA", log_path: Path) -> "harness.HttpsServer":
    """HTTPS on 127.0.0.1:443 (inside the benchmark's network namespace),
    serving bench/site/ and recording beacons in its `state` (a BeaconLog)."""
    log_path.parent.mkdir(parents=True, exist_ok=True)
    return harness.HttpsServer(ca, log_path, site=SITE, handler=_Handler, state=BeaconLog())
