#!/usr/bin/env python3
"""What a document's external resources cost the DOM: requests, seconds and peak memory.

Starts its own server on 127.0.0.1 (a free port), writes four documents into a temporary
folder and imports each with qdxml-import under /usr/bin/time, the address space limited
to 3 GiB so that an unbounded fetch cannot take the machine's memory:
  refs100   100 references to one remote parameter entity
  hang5     five references to a parameter entity whose server never answers
  hang5x    five parameter entities at five locations whose server never answers
  endless   an external DTD whose server sends bytes without end
Usage: bench/external_fetches.py BUILD/bin/qdxml-import [NAME...]
"""
import http.server
import os
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

counts = {}
sent = {"endless": 0}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            counts[self.path] = counts.get(self.path, 0) + 1
        if self.path.startswith("/hang"):
            time.sleep(3600)
            return
        if self.path == "/pe.ent":
            body = b'<!ENTITY e "from the entity">\n<!-- end -->\n'
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path == "/endless.dtd":
            self.send_response(200)
            self.end_headers()
            chunk = b"<!-- " + b"x" * (1 << 20)
            try:
                while True:
                    self.wfile.write(chunk)
                    with lock:
                        sent["endless"] += len(chunk)
            except OSError:
                return
        self.send_response(404)
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def run(tool, name, path):
    with lock:
        counts.clear()
        sent["endless"] = 0
    command = ["/usr/bin/time", "-f", "%e %M", "prlimit", "--as=3221225472", tool, "--source", "path", path]
    started = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - started
    last = done.stderr.strip().splitlines()[-1].split()
    peak_mib = int(last[1]) / 1024
    with lock:
        requests = sum(counts.values())
        streamed = sent["endless"] / (1 << 20)
    print(f"{name:8} exit {done.returncode:3}  requests {requests:4}  seconds {seconds:7.1f}  "
          f"peak RSS {peak_mib:7.1f} MiB  streamed {streamed:8.1f} MiB", flush=True)


def main():
    tool = sys.argv[1]
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    with tempfile.TemporaryDirectory() as folder:
        docs = {
            "refs100": f'<!DOCTYPE doc [<!ENTITY % pe SYSTEM "{base}/pe.ent">' + "%pe;" * 100 + "]><doc>&e;</doc>",
            "hang5": f'<!DOCTYPE doc [<!ENTITY % pe SYSTEM "{base}/hang">' + "%pe;" * 5 + "]><doc/>",
            "hang5x": "<!DOCTYPE doc ["
            + "".join(f'<!ENTITY % p{i} SYSTEM "{base}/hang{i}">%p{i};' for i in range(5))
            + "]><doc/>",
            "endless": f'<!DOCTYPE doc SYSTEM "{base}/endless.dtd"><doc/>',
        }
        for name, text in docs.items():
            if len(sys.argv) > 2 and name not in sys.argv[2:]:
                continue
            path = os.path.join(folder, name + ".xml")
            with open(path, "w") as f:
                f.write(text)
            run(tool, name, path)
    server.shutdown()


main()
