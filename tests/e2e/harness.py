"""End-to-end harness: a private network, real host names, a trusted local
HTTPS server, an X display with a window manager, and the application under
test with its own desktop profile.

Layout of a run (see README.md):
  run_e2e.py re-executes itself in a private mount+network namespace, where
  `Namespace` maps the test host names to loopback in a private /etc/hosts and
  makes a throwaway CA trusted through the system CA bundle. Each test then
  opens a `Session`: its own HTTPS server, Xvfb, D-Bus session bus, window
  manager and XDG folders, and launches the program under test in it.

Everything here is bounded in time, and cleans up only the processes it
started itself (by process group id, since WebKit's helper processes are
children of the program under test).
"""

from __future__ import annotations

import atexit
import contextlib
import dataclasses
import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path
from typing import Callable, Iterable, Optional

HERE = Path(__file__).resolve().parent
SITE = HERE / "site"

HOME_HOST = "velmor.test"
WWW_HOST = "www.velmor.test"
FOREIGN_HOST = "foreign.test"
# What a foreign top-level page sets in the profile that receives it.
FOREIGN_COOKIE = "foreign_visit"
# Hosts that are neither the home host nor its www form but look close to it.
LOOKALIKE_HOSTS = ("sub.velmor.test", "velmor.test.foreign.test")
ALL_HOSTS = (HOME_HOST, WWW_HOST, FOREIGN_HOST) + LOOKALIKE_HOSTS

# Timeouts (seconds). Generous, because a cold WebKit start on a busy
# two-core machine can take several seconds; none of them is a measurement.
STARTUP_TIMEOUT = 30.0
PAGE_TIMEOUT = 20.0
# A report from a page that is already shown, after a click on it.
PROBE_TIMEOUT = 10.0
EXIT_TIMEOUT = 10.0
TOOL_TIMEOUT = 15.0
# How long a "nothing happens" check waits for something to happen anyway.
SETTLE_TIME = 2.0

SCREEN = (1920, 1080)


@dataclasses.dataclass
class Config:
    """What run_e2e.py was asked to test."""

    app: Path
    kind: str  # "velmor" (the application) or "bare" (velmor-bare-webkit)
    wm_close: Path
    artifacts: Path
    badconfig: Optional[Path] = None
    leaky: Optional[Path] = None
    rendering_path: Optional[str] = None  # "software" or "engine_default", where the build forces one

    @property
    def is_velmor(self) -> bool:
        return self.kind == "velmor"


CONFIG: Optional[Config] = None


def config() -> Config:
    if CONFIG is None:
        raise RuntimeError("the e2e tests run through run_e2e.py")
    return CONFIG


def wait_until(predicate: Callable[[], object], timeout: float, what: str, interval: float = 0.1):
    """Polls until predicate() returns something truthy and returns it; fails
    the test with `what` when the time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run_tool(argv: list, env: Optional[dict] = None, timeout: float = TOOL_TIMEOUT,
             check: bool = True) -> subprocess.CompletedProcess:
    result = subprocess.run([str(a) for a in argv], env=env, capture_output=True, text=True,
                            timeout=timeout, stdin=subprocess.DEVNULL)
    if check and result.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return result


def kill_group(proc: subprocess.Popen, grace: float = 5.0) -> None:
    """Ends a process we started in its own session, and everything it
    started in that session, by its process group id."""
    if proc.poll() is not None:
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(proc.pid, signal.SIGKILL)  # stragglers of an exited leader
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        proc.wait(timeout=grace)


# --------------------------------------------------------------------------
# Namespace: host names and trust, once per run_e2e.py process.

class TestCA:
    """A throwaway CA and one server certificate for all test host names."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.ca_cert = folder / "ca.pem"
        self.server_cert = folder / "server.pem"
        self.server_key = folder / "server.key"

    def create(self) -> None:
        f = self.folder
        ca_key = f / "ca.key"
        run_tool(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", ca_key, "-out", self.ca_cert, "-days", "2",
                  "-subj", "/CN=Velmor end-to-end test CA",
                  "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        csr = f / "server.csr"
        run_tool(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", self.server_key, "-out", csr, "-subj", f"/CN={HOME_HOST}"])
        ext = f / "server.ext"
        ext.write_text("subjectAltName=" + ",".join(f"DNS:{h}" for h in ALL_HOSTS) + "\n"
                       "basicConstraints=critical,CA:FALSE\n"
                       "keyUsage=critical,digitalSignature\n"
                       "extendedKeyUsage=serverAuth\n")
        run_tool(["openssl", "x509", "-req", "-in", csr, "-CA", self.ca_cert, "-CAkey", ca_key,
                  "-CAcreateserial", "-out", self.server_cert, "-days", "2", "-extfile", ext])


class Namespace:
    """Set-up inside the private mount+network namespace: loopback up, the
    test host names on loopback, and the test CA in the system trust store."""

    SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")

    X11_SOCKETS = Path("/tmp/.X11-unix")

    def __init__(self, private_x_sockets: bool = True):
        self.work: Optional[Path] = None
        self.ca: Optional[TestCA] = None
        self.private_x_sockets = private_x_sockets

    def setup(self) -> None:
        # Private X socket files: X servers of other namespaces on this
        # machine share the real folder, and a web process in WebKit's sandbox
        # reaches our X server through the file /tmp/.X11-unix/X<n>, which
        # must be ours. Only that folder is replaced, so the rest of /tmp (a
        # checkout may live there) stays visible; the tmpfs goes away with the
        # namespace.
        if self.private_x_sockets:
            self.X11_SOCKETS.mkdir(mode=0o1777, exist_ok=True)
            run_tool(["mount", "-t", "tmpfs", "-o", "mode=1777,size=1m", "velmor-e2e-x11", self.X11_SOCKETS])
        self.work = Path(tempfile.mkdtemp(prefix="velmor-e2e-ns-"))
        atexit.register(shutil.rmtree, self.work, True)
        self.ca = TestCA(self.work)
        run_tool(["ip", "link", "set", "lo", "up"])
        # GLib resolves with AI_ADDRCONFIG, which finds no IPv4 name at all
        # while 127.0.0.1 is the only IPv4 address: give loopback a second one.
        run_tool(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"])
        hosts = self.work / "hosts"
        hosts.write_text("127.0.0.1 localhost " + " ".join(ALL_HOSTS) + "\n::1 localhost\n")
        self._bind(hosts, Path("/etc/hosts"))
        self.ca.create()
        # WebKit's network process trusts what GnuTLS reads from the system
        # bundle; a bundle with the test CA appended is bound over it.
        if not self.SYSTEM_BUNDLE.is_file():
            raise RuntimeError(f"no system CA bundle at {self.SYSTEM_BUNDLE} (package ca-certificates)")
        bundle = self.work / "ca-certificates.crt"
        bundle.write_bytes(self.SYSTEM_BUNDLE.read_bytes() + b"\n" + self.ca.ca_cert.read_bytes())
        self._bind(bundle, self.SYSTEM_BUNDLE)
        for host in ALL_HOSTS:
            resolved = socket.gethostbyname(host)
            if resolved != "127.0.0.1":
                raise RuntimeError(f"{host} resolves to {resolved}, not loopback")

    @staticmethod
    def _bind(source: Path, target: Path) -> None:
        run_tool(["mount", "--bind", source, target])


# --------------------------------------------------------------------------
# The HTTPS server.

@dataclasses.dataclass
class Request:
    seq: int
    host: str
    method: str
    path: str
    cookie: str
    dest: str = ""  # Sec-Fetch-Dest: "document" for a top-level page, "iframe" for a frame


@dataclasses.dataclass
class Report:
    seq: int
    host: str
    data: dict

    def __getitem__(self, key):
        return self.data[key]

    def get(self, key, default=None):
        return self.data.get(key, default)


class SiteState:
    """What the server saw, shared between its threads and the test."""

    def __init__(self):
        self._cond = threading.Condition()
        self._seq = 0
        self.requests: list[Request] = []
        self.reports: list[Report] = []
        self._next_steps: list[dict] = []
        # When set, the home root redirects here (a home site that sends
        # every visitor elsewhere).
        self.root_redirect: Optional[str] = None

    def _next_seq(self) -> int:
        self._seq += 1
        return self._seq

    def add_request(self, host, method, path, cookie, dest="") -> None:
        with self._cond:
            self.requests.append(Request(self._next_seq(), host, method, path, cookie, dest))
            self._cond.notify_all()

    def add_report(self, host, data) -> None:
        with self._cond:
            self.reports.append(Report(self._next_seq(), host, data))
            self._cond.notify_all()

    def push_steps(self, *steps: dict) -> None:
        with self._cond:
            self._next_steps.extend(steps)

    def pop_step(self) -> dict:
        with self._cond:
            return self._next_steps.pop(0) if self._next_steps else {}

    def mark(self) -> int:
        """A point in time: requests and reports after it have a larger seq."""
        with self._cond:
            return self._seq

    def find_requests(self, since: int = 0, **match) -> list[Request]:
        with self._cond:
            return [r for r in self.requests if r.seq > since and _matches(r.__dict__, match)]

    def find_reports(self, since: int = 0, host: Optional[str] = None, **match) -> list[Report]:
        with self._cond:
            return [r for r in self.reports
                    if r.seq > since and (host is None or r.host == host) and _matches(r.data, match)]

    def wait_report(self, since: int = 0, timeout: float = PAGE_TIMEOUT, host: Optional[str] = None,
                    where: Optional[Callable[[dict], bool]] = None, **match) -> Report:
        """The first report after `since` from `host` whose fields equal
        `match` and for which where(fields) holds."""
        what = f"a report {match} from {host or 'any host'}"
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                found = [r for r in self.reports
                         if r.seq > since and (host is None or r.host == host) and _matches(r.data, match)
                         and (where is None or where(r.data))]
                if found:
                    return found[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [(r.host, r.data.get("event"), r.data.get("href")) for r in self.reports if r.seq > since]
                    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}; "
                                         f"reports seen: {seen}")
                self._cond.wait(left)

    def wait_request(self, since: int = 0, timeout: float = PAGE_TIMEOUT, **match) -> Request:
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                found = [r for r in self.requests if r.seq > since and _matches(r.__dict__, match)]
                if found:
                    return found[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [(r.host, r.path) for r in self.requests if r.seq > since]
                    raise AssertionError(f"timed out after {timeout:.0f} s waiting for a request {match}; "
                                         f"requests seen: {seen}")
                self._cond.wait(left)

    def document_requests(self, since: int = 0) -> list[Request]:
        """Requests for pages (not reports, scripts or the step queue)."""
        with self._cond:
            return [r for r in self.requests if r.seq > since and r.method == "GET"
                    and not r.path.startswith(("/shared/", "/next", "/favicon"))]


def _matches(record: dict, match: dict) -> bool:
    return all(record.get(k) == v for k, v in match.items())


class _Handler(http.server.BaseHTTPRequestHandler):
    server_version = "VelmorE2E/1"
    protocol_version = "HTTP/1.1"
    timeout = 15  # a preconnected socket that never sends a request ends here

    @property
    def state(self) -> SiteState:
        return self.server.state  # type: ignore[attr-defined]

    def _host(self) -> str:
        host = (self.headers.get("Host") or "").lower()
        return host.rsplit(":", 1)[0] if not host.startswith("[") else host

    def log_message(self, fmt, *args):
        self.server.log.write(f"{time.monotonic():.3f} {self._host()} {fmt % args}\n")  # type: ignore[attr-defined]
        self.server.log.flush()  # type: ignore[attr-defined]

    def _send(self, status: int, body: bytes = b"", content_type: str = "text/plain",
              headers: Iterable[tuple] = ()) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        # Every load must reach the server, or "the home page was loaded
        # again" could not be observed.
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_POST(self):
        host = self._host()
        path = urllib.parse.urlsplit(self.path).path
        self.state.add_request(host, "POST", self.path, self.headers.get("Cookie", ""),
                               self.headers.get("Sec-Fetch-Dest", ""))
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if path == "/redirect-plain-307":
            # The form's body goes on with it, to a foreign plain-http address.
            self._send(307, b"", headers=[("Location", f"http://{FOREIGN_HOST}/post-plain")])
            return
        if path != "/report":
            if self._plain_foreign(host):
                self._send(200, b"received", headers=[self._plain_cookie()])
                return
            self._send(404, b"not found")
            return
        try:
            data = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            self._send(400, b"bad report")
            return
        self.server.log.write(f"  report from {host}: {json.dumps(data)[:2000]}\n")  # type: ignore[attr-defined]
        self.state.add_report(host, data)
        self._send(204)

    def do_GET(self):
        host = self._host()
        self.state.add_request(host, "GET", self.path, self.headers.get("Cookie", ""),
                               self.headers.get("Sec-Fetch-Dest", ""))
        path = urllib.parse.urlsplit(self.path).path
        if path == "/next" and host == HOME_HOST:
            self._send(200, json.dumps(self.state.pop_step()).encode(), "application/json")
            return
        if path == "/" and host == HOME_HOST and self.state.root_redirect:
            self._send(302, b"", headers=[("Location", self.state.root_redirect)])
            return
        if path == "/redirect-foreign":
            self._send(302, b"", headers=[("Location", f"https://{FOREIGN_HOST}/landing?x=1")])
            return
        if path == "/redirect-plain":
            self._send(302, b"", headers=[("Location", f"http://{FOREIGN_HOST}/landing-plain?token=once-only-91c2")])
            return
        if path == "/redirect-shell":
            self._send(302, b"", headers=[("Location", "shell://localhost/sent-away")])
            return
        file = self._resolve(self.server.site, host, path)
        if file is None:
            self._send(404, b"not found")
            return
        headers = []
        if self._plain_foreign(host):
            # Plain http carries no fetch destination: every answer sets it.
            headers.append(self._plain_cookie())
        elif host in (FOREIGN_HOST,) + LOOKALIKE_HOSTS and self.headers.get("Sec-Fetch-Dest") == "document":
            # A foreign page that reaches the window's profile leaves this.
            headers.append(("Set-Cookie", f"{FOREIGN_COOKIE}=1; Max-Age=86400; Path=/; Secure; SameSite=None"))
        if path.endswith("-sandboxed.html"):
            # A page that forbids every script in it, the return script too.
            headers.append(("Content-Security-Policy", "sandbox allow-forms"))
        types = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css"}
        self._send(200, file.read_bytes(), types.get(file.suffix, "application/octet-stream"), headers)

    do_HEAD = do_GET

    def _plain_foreign(self, host: str) -> bool:
        return self.server.plain and host in (FOREIGN_HOST,) + LOOKALIKE_HOSTS  # type: ignore[attr-defined]

    @staticmethod
    def _plain_cookie() -> tuple:
        return ("Set-Cookie", f"{FOREIGN_COOKIE}=1; Max-Age=86400; Path=/")

    @staticmethod
    def _resolve(site: Path, host: str, path: str) -> Optional[Path]:
        if path.startswith("/shared/"):
            root, rel = site / "shared", path[len("/shared/"):]
        elif host in (HOME_HOST, WWW_HOST):
            root, rel = site / host, path.lstrip("/")
        elif host in (FOREIGN_HOST,) + LOOKALIKE_HOSTS:
            # Any path on a foreign host is "some foreign page".
            root = site / FOREIGN_HOST
            rel = path.lstrip("/")
            if not (root / rel).is_file():
                rel = "index.html"
        else:
            return None
        if rel == "" or rel.endswith("/"):
            rel += "index.html"
        candidate = (root / rel).resolve()
        if root.resolve() not in candidate.parents or not candidate.is_file():
            return None
        return candidate


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, ctx: Optional[ssl.SSLContext], state, log, site: Path, handler):
        self.ctx = ctx
        self.plain = ctx is None
        self.site = site
        self.state = state
        self.log = log
        super().__init__(("127.0.0.1", 80 if self.plain else 443), handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        if self.ctx is None:
            return sock, addr
        # The handshake happens in the request's own thread (on first read),
        # so one stalled client cannot hold up the accept loop.
        return self.ctx.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        # Aborted connections (WebKit closes preconnects) are normal here.
        pass


class HttpsServer:
    """HTTPS on 127.0.0.1:443 for all test hosts, serving `site` (by default
    tests/e2e/site/): a folder per host name, and shared/ for all of them."""

    def __init__(self, ca: Optional[TestCA], log_path: Path, site: Path = SITE, handler=None, state=None):
        """`handler` (a BaseHTTPRequestHandler class) and `state` (what it
        records into, as self.server.state) may replace the test site's own.
        Without `ca`, plain HTTP on port 80 instead, for the same hosts."""
        self.ca = ca
        self.site = site
        self.log_path = log_path
        self.handler = handler or _Handler
        self.state = state if state is not None else SiteState()
        self._server: Optional[_Server] = None
        self._thread: Optional[threading.Thread] = None
        self._log = None

    def __enter__(self) -> "HttpsServer":
        ctx = None
        if self.ca is not None:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(self.ca.server_cert, self.ca.server_key)
        self._log = open(self.log_path, "w", encoding="utf-8")
        self._server = _Server(ctx, self.state, self._log, self.site, self.handler)
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                        name="https", daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
        if self._thread is not None:
            self._thread.join(timeout=5)
        if self._log is not None:
            self._log.close()


# --------------------------------------------------------------------------
# Display, bus, window manager.

class Xvfb:
    def __init__(self, log_path: Path):
        self.log_path = log_path
        self.proc: Optional[subprocess.Popen] = None
        self.display = ""

    def __enter__(self) -> "Xvfb":
        read_fd, write_fd = os.pipe()
        try:
            with open(self.log_path, "w") as log:
                # -displayfd picks a free display number and reports it when
                # the server is ready to accept clients.
                self.proc = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_fd,), stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                    start_new_session=True)
            os.close(write_fd)
            write_fd = -1
            # The number and its newline come in two writes; closing the pipe
            # before the second one makes Xvfb die of EPIPE.
            text = b""
            deadline = time.monotonic() + STARTUP_TIMEOUT
            while not text.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_fd, 64) if ready else b""
                if not chunk:
                    break
                text += chunk
            number = text.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)
        if not number.isdigit():
            self.__exit__()
            raise RuntimeError(f"Xvfb did not start (see {self.log_path})")
        self.display = f":{number}"
        return self

    def __exit__(self, *exc):
        if self.proc is not None:
            kill_group(self.proc)


class DBusSession:
    """A private session bus, for GIO and GTK; services it activates (dconf)
    run in its process group and end with it."""

    def __init__(self, runtime_dir: Path, log_path: Path):
        self.runtime_dir = runtime_dir
        self.log_path = log_path
        self.proc: Optional[subprocess.Popen] = None
        self.address = ""

    def __enter__(self) -> "DBusSession":
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--print-address=1",
                 f"--address=unix:path={self.runtime_dir / 'bus'}"],
                stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, text=True,
                start_new_session=True)
        assert self.proc.stdout is not None
        ready, _, _ = select.select([self.proc.stdout], [], [], STARTUP_TIMEOUT)
        self.address = self.proc.stdout.readline().strip() if ready else ""
        if not self.address:
            self.__exit__()
            raise RuntimeError("dbus-daemon did not start")
        return self

    def __exit__(self, *exc):
        if self.proc is not None:
            kill_group(self.proc)
            if self.proc.stdout is not None:
                self.proc.stdout.close()


class Openbox:
    """A real window manager, so that size hints are enforced and window
    moves are possible at all. Configured by openbox-rc.xml: no Alt-drag or
    key bindings that would swallow the tests' modified clicks."""

    def __init__(self, env: dict, log_path: Path):
        self.env = env
        self.log_path = log_path
        self.proc: Optional[subprocess.Popen] = None

    def __enter__(self) -> "Openbox":
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(
                ["openbox", "--sm-disable", "--config-file", str(HERE / "openbox-rc.xml")],
                env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)
        wait_until(lambda: self.proc.poll() is not None or "window id #" in run_tool(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, check=False).stdout,
            STARTUP_TIMEOUT, "openbox to manage the screen")
        if self.proc.poll() is not None:
            raise RuntimeError(f"openbox exited with {self.proc.returncode} (see {self.log_path})")
        return self

    def __exit__(self, *exc):
        if self.proc is not None:
            kill_group(self.proc)


# --------------------------------------------------------------------------
# The desktop profile: HOME, XDG folders, and the default URL handler.

class Desktop:
    """Private HOME and XDG folders. The default handler for http, https,
    mailto and tel is a recording script, so that "the URL was handed to the
    desktop" is observable: every URL it receives is a line in `capture_log`."""

    # The last one stands for any other scheme a page might try to launch:
    # it has a handler, so that a hand-over would be seen.
    SCHEMES = ("http", "https", "mailto", "tel", "velmor-e2e-scheme")

    def __init__(self, root: Path):
        self.root = root
        self.home = root / "home"
        self.data = root / "data"
        self.cache = root / "cache"
        self.config_dir = root / "config"
        self.runtime = root / "runtime"
        self.capture_log = root / "captured-urls.txt"

    def create(self) -> None:
        for d in (self.home, self.data, self.cache, self.config_dir, self.runtime):
            d.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        recorder = self.root / "record-url"
        recorder.write_text("#!/bin/sh\n"
                            f"for url in \"$@\"; do printf '%s\\n' \"$url\" >> '{self.capture_log}'; done\n")
        recorder.chmod(0o755)
        apps = self.data / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        mime_types = ";".join(f"x-scheme-handler/{s}" for s in self.SCHEMES) + ";"
        (apps / "velmor-e2e-capture.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Velmor e2e URL capture\n"
            f"Exec={recorder} %u\nTerminal=false\nNoDisplay=true\nMimeType={mime_types}\n")
        defaults = "".join(f"x-scheme-handler/{s}=velmor-e2e-capture.desktop\n" for s in self.SCHEMES)
        (self.config_dir / "mimeapps.list").write_text("[Default Applications]\n" + defaults)

    def env(self) -> dict:
        return {
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_CONFIG_HOME": str(self.config_dir),
            "XDG_RUNTIME_DIR": str(self.runtime),
        }

    def captured(self) -> list[str]:
        try:
            return self.capture_log.read_text().splitlines()
        except FileNotFoundError:
            return []

    def wait_captured(self, count: int = 1, timeout: float = PAGE_TIMEOUT) -> list[str]:
        return wait_until(lambda: len(self.captured()) >= count and self.captured(), timeout,
                          f"{count} URL(s) handed to the default handler")


# --------------------------------------------------------------------------
# X helpers.

class X:
    def __init__(self, env: dict):
        self.env = env

    def tool(self, *argv, check=True, timeout=TOOL_TIMEOUT) -> subprocess.CompletedProcess:
        return run_tool(list(argv), env=self.env, check=check, timeout=timeout)

    def search(self, name_regex: str) -> list[int]:
        result = self.tool("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, name_regex: str, timeout: float = STARTUP_TIMEOUT,
                    alive: Optional[Callable[[], bool]] = None) -> int:
        def found():
            if alive is not None and not alive():
                raise AssertionError(f"the program exited before a window named {name_regex} appeared")
            windows = self.search(name_regex)
            return windows[0] if windows else None
        return wait_until(found, timeout, f"a visible window named {name_regex}", interval=0.2)

    def geometry(self, window: int) -> dict:
        out = self.tool("xwininfo", "-id", str(window)).stdout
        fields = {"x": "Absolute upper-left X", "y": "Absolute upper-left Y",
                  "width": "Width", "height": "Height"}
        geo = {}
        for key, label in fields.items():
            m = re.search(rf"^\s*{re.escape(label)}:\s*(-?\d+)", out, re.M)
            if not m:
                raise RuntimeError(f"xwininfo gave no {label}: {out}")
            geo[key] = int(m.group(1))
        geo["map_state"] = (re.search(r"Map State:\s*(\S+)", out) or [None, "?"])[1]
        return geo

    def title(self, window: int) -> str:
        out = self.tool("xprop", "-id", str(window), "_NET_WM_NAME").stdout
        m = re.search(r'= "(.*)"$', out.strip())
        return m.group(1) if m else ""

    def normal_hints(self, window: int) -> dict:
        """WM_NORMAL_HINTS as xprop prints them: {'minimum': (w, h), ...}."""
        out = self.tool("xprop", "-id", str(window), "WM_NORMAL_HINTS").stdout
        hints = {}
        for key, label in (("minimum", "minimum size"), ("maximum", "maximum size")):
            m = re.search(rf"program specified {label}: (\d+) by (\d+)", out)
            if m:
                hints[key] = (int(m.group(1)), int(m.group(2)))
        hints["raw"] = out
        return hints

    def motif_decorations(self, window: int) -> Optional[int]:
        """The decorations field of _MOTIF_WM_HINTS, or None when the window
        leaves decorations to the window manager (GTK sets it when a window
        is made undecorated)."""
        out = self.tool("xprop", "-id", str(window), "_MOTIF_WM_HINTS").stdout
        fields = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", out)]
        if len(fields) < 3 or not fields[0] & 0x2:
            return None
        return fields[2]

    def client_list(self) -> list[int]:
        """Top-level windows the window manager manages."""
        out = self.tool("xprop", "-root", "_NET_CLIENT_LIST", check=False).stdout
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def click(self, window: int, x: int, y: int, modifiers: Iterable[str] = ()) -> None:
        """A real click at window-relative (x, y), with modifier keys held."""
        modifiers = list(modifiers)
        self.tool("xdotool", "mousemove", "--window", str(window), str(x), str(y))
        time.sleep(0.1)
        pressed = []
        try:
            for key in modifiers:
                self.tool("xdotool", "keydown", key)
                pressed.append(key)
            time.sleep(0.05)
            self.tool("xdotool", "click", "1")
            time.sleep(0.05)
        finally:
            for key in reversed(pressed):
                self.tool("xdotool", "keyup", key, check=False)

    def drag(self, x: int, y: int, dx: int, dy: int, window: Optional[int] = None, steps: int = 10) -> None:
        """Presses at (x, y) (relative to `window`, or to the screen), moves
        by (dx, dy) in steps, and releases."""
        where = ["--window", str(window)] if window is not None else []
        self.tool("xdotool", "mousemove", *where, str(x), str(y))
        time.sleep(0.1)
        self.tool("xdotool", "mousedown", "1")
        try:
            for _ in range(steps):
                self.tool("xdotool", "mousemove_relative", "--", str(dx // steps), str(dy // steps))
                time.sleep(0.03)
            time.sleep(0.1)
        finally:
            self.tool("xdotool", "mouseup", "1", check=False)
        time.sleep(0.3)

    def screenshot(self, path: Path) -> Path:
        path.parent.mkdir(parents=True, exist_ok=True)
        self.tool("/usr/bin/import", "-window", "root", str(path), timeout=30)
        return path


# --------------------------------------------------------------------------
# The program under test.

class App:
    def __init__(self, proc: subprocess.Popen, stdout: Path, stderr: Path):
        self.proc = proc
        self.stdout_path = stdout
        self.stderr_path = stderr

    @property
    def running(self) -> bool:
        return self.proc.poll() is None

    def wait_exit(self, timeout: float = EXIT_TIMEOUT) -> int:
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not exit within {timeout:.0f} s") from None

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def stop(self) -> None:
        kill_group(self.proc)


class Session:
    """One test's world: server, display, bus, window manager, profile."""

    def __init__(self, name: str, window_manager: bool = True, namespace: Optional[Namespace] = None):
        self.name = name
        self.window_manager = window_manager
        self.namespace = namespace or NAMESPACE
        self.artifacts = config().artifacts / re.sub(r"[^A-Za-z0-9_.-]+", "_", name)
        self._stack = contextlib.ExitStack()
        self._apps: list[App] = []
        self._launches = 0

    def __enter__(self) -> "Session":
        if self.namespace is None:
            raise RuntimeError("the namespace is not set up")
        try:
            if self.artifacts.exists():
                shutil.rmtree(self.artifacts)
            self.artifacts.mkdir(parents=True)
            self.root = Path(self._stack.enter_context(tempfile.TemporaryDirectory(prefix="velmor-e2e-")))
            self.desktop = Desktop(self.root)
            self.desktop.create()
            self.server = self._stack.enter_context(HttpsServer(self.namespace.ca, self.artifacts / "server.log"))
            self.state = self.server.state
            # Plain http on port 80, recording into the same state: what a
            # foreign server reached over http would have received.
            self._stack.enter_context(HttpsServer(None, self.artifacts / "plain-http.log", state=self.state))
            self.xvfb = self._stack.enter_context(Xvfb(self.artifacts / "xvfb.log"))
            self.bus = self._stack.enter_context(DBusSession(self.desktop.runtime, self.artifacts / "dbus.log"))
            self.env = self._base_env()
            (self.artifacts / "session.txt").write_text(
                "".join(f"{k}={v}\n" for k, v in sorted(self.env.items())))
            self.x = X(self.env)
            if self.window_manager:
                self._stack.enter_context(Openbox(self.env, self.artifacts / "openbox.log"))
            self._stack.callback(self._stop_apps)
        except BaseException:
            self._stack.close()
            raise
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def _base_env(self) -> dict:
        env = {
            "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.xvfb.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            "GDK_BACKEND": "x11",
            # No accessibility bus: it would start at-spi services for nothing.
            "NO_AT_BRIDGE": "1",
        }
        env.update(self.desktop.env())
        # A sanitized build reads its options from these.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def _stop_apps(self) -> None:
        for app in self._apps:
            app.stop()

    def launch(self, argv: Optional[list] = None, program: Optional[Path] = None) -> App:
        """Starts the program under test (or `program`) with `argv`."""
        self._launches += 1
        program = program or config().app
        if argv is None:
            argv = self.default_args()
        tag = f"{program.name}-{self._launches}"
        out, err = self.artifacts / f"{tag}.stdout", self.artifacts / f"{tag}.stderr"
        with open(out, "w") as o, open(err, "w") as e:
            proc = subprocess.Popen([str(program)] + [str(a) for a in argv], env=self.env, stdout=o, stderr=e,
                                    stdin=subprocess.DEVNULL, cwd=self.desktop.home, start_new_session=True)
        app = App(proc, out, err)
        self._apps.append(app)
        return app

    def default_args(self) -> list:
        if config().is_velmor:
            return []
        # The bare engine has no built-in site or profile location.
        return [f"https://{HOME_HOST}/", self.desktop.data / "bare-profile"]

    @property
    def window_name(self) -> str:
        return "^Velmor$" if config().is_velmor else "^velmor-bare-webkit$"

    def start_app(self, argv: Optional[list] = None) -> tuple:
        """Launches the program and waits for its window and the home page:
        returns (app, window id, the home page's report)."""
        since = self.state.mark()
        app = self.launch(argv)
        window = self.x.wait_window(self.window_name, alive=lambda: app.running)
        home = self.state.wait_report(since, host=HOME_HOST, event="home")
        return app, window, home

    def close(self, app: App, window: int) -> int:
        """Closes the window as a user would and returns the exit status."""
        run_tool([config().wm_close, str(window)], env=self.env)
        return app.wait_exit()

    def screenshot(self, label: str) -> Path:
        return self.x.screenshot(self.artifacts / f"{label}.png")

    def click_target(self, window: int, report: Report, target: str, modifiers: Iterable[str] = ()) -> None:
        """Clicks the middle of the page element data-e2e=target, whose box
        the page reported (CSS px = window px: the view fills the window)."""
        rects = report["rects"]
        if target not in rects:
            raise AssertionError(f"the page has no element {target}; it has {sorted(rects)}")
        left, top, width, height = rects[target]
        self.x.click(window, left + width // 2, top + height // 2, modifiers)


NAMESPACE: Optional[Namespace] = None
