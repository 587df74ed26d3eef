#!/usr/bin/env python3
"""Measures kirune-lsp as an editor meets it: diagnostics after a change and definition and
references on a large script, and the server's processor time and memory while idle.

Usage: lsp_latency.py KIRUNE_LSP [--lines N] [--idle-lines N] [--idle-seconds S]

The scripts come from gen_script.py (labels, jumps, conditions, prints). Each figure is the best
of five: the time from writing the message to reading its answer (for a change: the
publishDiagnostics that follows it), measured in this process.
"""
# SPDX-License-Identifier: GPL-3.0-or-later
import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Client:
    def __init__(self, server):
        self.process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            header += self.process.stdout.read(1)
        length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id:
                return message

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics(self):
        while True:
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics":
                return message["params"]

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.process.wait()


def script(lines):
    raw = subprocess.run([sys.executable, os.path.join(HERE, "gen_script.py"), "--lines", str(lines)], check=True, capture_output=True).stdout
    return raw.decode("cp932")


def open_script(client, uri, text):
    client.request("initialize", {"capabilities": {}})
    client.notify("initialized", {})
    client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kirune", "version": 1, "text": text}})
    return client.diagnostics()


def processor_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return sum(int(field) for field in stat.read().rsplit(")", 1)[1].split()[11:13]) / os.sysconf("SC_CLK_TCK")


def best(times):
    return min(times) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("--lines", type=int, default=100000)
    parser.add_argument("--idle-lines", type=int, default=10000)
    parser.add_argument("--idle-seconds", type=float, default=5)
    args = parser.parse_args()
    uri = "file:///tmp/bench-story.txt"

    text = script(args.lines)
    client = Client(args.server)
    open_script(client, uri, text)
    lines = text.splitlines()
    change_times = []
    change_processor = []
    for version in range(2, 7):
        # An edit in the middle, as an editor sends it: one more print line.
        middle = len(lines) // 2
        change = {"range": {"start": {"line": middle, "character": 0}, "end": {"line": middle, "character": 0}}, "text": "!edit %d\r\n" % version}
        lines.insert(middle, "!edit %d" % version)
        processor = processor_seconds(client.process.pid)
        start = time.perf_counter()
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]})
        params = client.diagnostics()
        change_times.append(time.perf_counter() - start)
        change_processor.append(processor_seconds(client.process.pid) - processor)
        # The index is made while the client is quiet; the next change must not find it half done.
        client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
    print("diagnostics after a change, %d lines: %.0f ms (the server's processor time: %.0f ms; %d findings)" % (len(lines), best(change_times), best(change_processor), len(params["diagnostics"])))

    # A jump far down the script, and its label.
    jump = max(i for i, line in enumerate(lines) if line.startswith("/"))
    definition_times = []
    reference_times = []
    for _ in range(5):
        position = {"textDocument": {"uri": uri}, "position": {"line": jump, "character": 2}}
        start = time.perf_counter()
        target = client.request("textDocument/definition", position)["result"]
        definition_times.append(time.perf_counter() - start)
        label = {"textDocument": {"uri": uri}, "position": {"line": target["range"]["start"]["line"], "character": 1}, "context": {"includeDeclaration": True}}
        start = time.perf_counter()
        client.request("textDocument/references", label)
        reference_times.append(time.perf_counter() - start)
    print("definition: %.1f ms; references: %.1f ms" % (best(definition_times), best(reference_times)))
    client.close()

    client = Client(args.server)
    open_script(client, uri, script(args.idle_lines))
    time.sleep(0.5)
    before = processor_seconds(client.process.pid)
    time.sleep(args.idle_seconds)
    after = processor_seconds(client.process.pid)
    with open("/proc/%d/status" % client.process.pid) as status:
        rss = next(line.split()[1] for line in status if line.startswith("VmRSS:"))
    print("idle with a %d-line script for %.0f s: %.2f %% CPU, %.1f MB resident" % (args.idle_lines, args.idle_seconds, (after - before) / args.idle_seconds * 100, int(rss) / 1024))
    client.close()


if __name__ == "__main__":
    main()
