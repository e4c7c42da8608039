#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, made from the project's own examples, the string fixtures of
its tests and the CSS parsing vectors in tests/data.

usage: make_seeds.py SOURCE_DIR OUT_DIR [STREAM_TOOL]

Writes OUT_DIR/<target>/<sha1> files. With STREAM_TOOL (the command-line host), the stream target's
seeds are the streams it writes for the document seeds.
"""
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

SEPARATOR = b"\x1e"
MAX_SEED = 8192
LITERAL = re.compile(r'(?:u8|u|U|L)?R"([^(\s]*)\((.*?)\)\1"|(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"', re.S)
SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'",
                  "a": "\a", "b": "\b", "f": "\f", "v": "\v", "?": "?"}


def unescape(body):
    """A C++ literal's body as bytes: \\x escapes are bytes, everything else UTF-8."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 == len(body):
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", body[i + 2:])
            if m:
                out.append(int(m.group(0), 16))
                i += 2 + len(m.group(0))
                continue
        if e in "uU":
            n = 4 if e == "u" else 8
            digits = body[i + 2:i + 2 + n]
            if re.fullmatch(r"[0-9a-fA-F]+", digits or "-") and len(digits) == n:
                out += chr(int(digits, 16)).encode("utf-8", "surrogatepass")
                i += 2 + n
                continue
        m = re.match(r"[0-7]{1,3}", body[i + 1:])
        if m:
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
            continue
        out += SIMPLE_ESCAPES.get(e, e).encode("utf-8")
        i += 2
    return bytes(out)


def literals(path):
    """Each string literal of a C++ file, adjacent literals joined, with the line it starts on."""
    text = path.read_text(encoding="utf-8", errors="replace")
    found = []
    last_end = None
    for m in LITERAL.finditer(text):
        value = m.group(2).encode("utf-8") if m.group(2) is not None else unescape(m.group(3))
        line = text.count("\n", 0, m.start())
        if found and last_end is not None and text[last_end:m.start()].strip() == "":
            found[-1] = (found[-1][0], found[-1][1] + value)
        else:
            found.append((line, value))
        last_end = m.end()
    return found


def sources(root, folders):
    for folder in folders:
        for path in sorted((root / "tests" / folder).glob("*.[ch]*")):
            yield path


class Corpus:
    def __init__(self, out, name):
        self.dir = out / name
        self.dir.mkdir(parents=True, exist_ok=True)
        self.count = 0

    def add(self, data):
        if not data or len(data) > MAX_SEED:
            return
        path = self.dir / hashlib.sha1(data).hexdigest()
        if not path.exists():
            path.write_bytes(data)
            self.count += 1


def is_xml(v):
    s = v.lstrip(b"\xef\xbb\xbf \t\r\n")
    return s.startswith(b"<") and b">" in s and not s.startswith(b"<!ELEMENT") and not s.startswith(b"<!ENTITY")


def is_dtd(v):
    return any(k in v for k in (b"<!ELEMENT", b"<!ENTITY", b"<!ATTLIST", b"<!NOTATION", b"<!["))


def is_css(v):
    return b"{" in v and b"}" in v and not v.lstrip().startswith(b"<")


def naming_dtd(doc):
    """The document with a document type declaration that names d.dtd as its external DTD."""
    m = re.search(rb"<!DOCTYPE\s+([^\s\[>]+)", doc)
    if m:
        if re.match(rb"\s+(SYSTEM|PUBLIC)", doc[m.end():]):
            return doc
        return doc[:m.end()] + b' SYSTEM "d.dtd"' + doc[m.end():]
    m = re.search(rb"<([A-Za-z_][^\s/>]*)", doc)
    if not m:
        return doc
    return doc[:m.start()] + b"<!DOCTYPE " + m.group(1) + b' SYSTEM "d.dtd">\n' + doc[m.start():]


def css_vectors(root):
    for path in sorted((root / "tests" / "data" / "css-parsing-tests").glob("*.json")):
        cases = json.loads(path.read_text(encoding="utf-8"))
        for value in cases[0::2]:
            if isinstance(value, str):
                yield value.encode("utf-8", "surrogatepass")
            elif isinstance(value, dict) and isinstance(value.get("css_bytes"), str):
                yield value["css_bytes"].encode("latin-1", "replace")


def main():
    root = pathlib.Path(sys.argv[1])
    out = pathlib.Path(sys.argv[2])
    tool = sys.argv[3] if len(sys.argv) > 3 else None

    everything = [(p, line, v) for p in sources(root, [d.name for d in (root / "tests").iterdir() if d.is_dir()])
                  for line, v in literals(p)]
    xml = [v for _, _, v in everything if is_xml(v)]
    dtd = [v for _, _, v in everything if is_dtd(v)]
    css = [v for p, _, v in everything if is_css(v) and p.parent.name in ("companion", "import_css", "e2e", "import")]
    css += list(css_vectors(root))
    examples = root / "examples"
    xml += [p.read_bytes() for p in sorted(examples.glob("*.xml"))]
    css += [p.read_bytes() for p in sorted(examples.glob("*.css"))]
    dtd += [p.read_bytes() for p in sorted(examples.glob("*.dtd"))]

    corpora = {name: Corpus(out, name) for name in ("import", "css", "dtd", "url", "stream", "dom")}
    for v in xml:
        corpora["dom"].add(v)
        corpora["import"].add(v)
    for v in css:
        corpora["css"].add(v)
    for v in dtd:
        corpora["dtd"].add(v)

    # Whole documents: each example with its stylesheet and a DTD beside it, under the names the
    # import target writes them as; then small documents naming both, over every CSS and DTD seed.
    for p in sorted(examples.glob("*.xml")):
        doc = re.sub(rb'href="[^"]*\.css"', b'href="s.css"', p.read_bytes())
        doc = re.sub(rb'SYSTEM "[^"]*\.dtd"', b'SYSTEM "d.dtd"', doc)
        style = p.with_suffix(".css")
        sheet = style.read_bytes() if style.exists() else b""
        own_dtd = p.with_suffix(".dtd")
        corpora["import"].add(doc + SEPARATOR + sheet)
        if own_dtd.exists():
            corpora["import"].add(doc + SEPARATOR + sheet + SEPARATOR + own_dtd.read_bytes())
        for d in dtd[:20]:
            corpora["import"].add(naming_dtd(doc) + SEPARATOR + sheet + SEPARATOR + d)
    head = b'<?xml version="1.0"?>\n<?xml-stylesheet type="text/css" href="s.css"?>\n<!DOCTYPE doc SYSTEM "d.dtd">\n'
    body = (b"<doc><h1>Title</h1><p>Text <a href=\"x.xml\">link</a> <em>more</em></p>"
            b"<ul><li>one</li><li>two</li></ul><table><tr><td>a</td><td>b</td></tr></table></doc>\n")
    for i, sheet in enumerate(css[:400]):
        d = dtd[i % len(dtd)] if dtd else b""
        corpora["import"].add(head + body + SEPARATOR + sheet + SEPARATOR + d)
    table_css = (b"doc{display:block} table{display:table} tr{display:table-row} td{display:table-cell;"
                 b"border:1px solid black;padding:2pt} a{display:inline} em{display:inline;font-style:italic}"
                 b" li{display:list-item;list-style-type:decimal} ul{display:block}")
    for d in dtd:
        corpora["import"].add(head + body + SEPARATOR + table_css + SEPARATOR + d)
    for i, v in enumerate(xml):
        corpora["import"].add(naming_dtd(v) + SEPARATOR + table_css + SEPARATOR + (dtd[i % len(dtd)] if dtd else b""))

    # Locations: each literal of the location tests, and each row's base and location.
    bases = [b"file:///Z:/docs/d.xml", b"http://h/dir/d.xml?q#f", b"\\\\server\\share\\d.xml", b""]
    for p in sources(root, ["location"]):
        if not p.name.startswith("test_url"):
            continue
        rows = {}
        for line, v in literals(p):
            rows.setdefault(line, []).append(v)
            for b in bases:
                corpora["url"].add(b + b"\n" + v)
        for values in rows.values():
            if len(values) >= 2:
                corpora["url"].add(values[1] + b"\n" + values[0])

    # Streams: what the command-line host writes for the document seeds.
    if tool:
        env = dict(os.environ, ASAN_OPTIONS="allow_user_segv_handler=1:detect_leaks=0")
        with tempfile.TemporaryDirectory() as tmp:
            doc_path = pathlib.Path(tmp) / "d.xml"
            out_path = pathlib.Path(tmp) / "d.stream"
            documents = [p.read_bytes() for p in sorted(examples.glob("*.xml"))] + xml[:80]
            for v in documents:
                doc_path.write_bytes(v)
                if out_path.exists():
                    out_path.unlink()
                try:
                    subprocess.run([tool, "--links", "-o", str(out_path), str(doc_path)], env=env, cwd=tmp,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
                except subprocess.TimeoutExpired:
                    continue
                if out_path.exists():
                    data = out_path.read_bytes()
                    if len(data) <= 4 * MAX_SEED:
                        corpora["stream"].dir.joinpath(hashlib.sha1(data).hexdigest()).write_bytes(data)

    for name, corpus in corpora.items():
        print(f"seeds {name}: {len(list(corpus.dir.iterdir()))}")


if __name__ == "__main__":
    main()
