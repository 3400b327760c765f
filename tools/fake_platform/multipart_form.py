"""Exact multipart/form-data parsing for the route modules.

The host middleware has already read the body, so aiohttp's own form reader
finds nothing left; this parses the cached bytes instead, byte for byte
(binary file parts included).
"""

import re
import urllib.parse


class Part:
    def __init__(self, name, filename, content_type, data):
        self.name = name
        self.filename = filename          # None for a plain field
        self.content_type = content_type  # None when the part has none
        self.data = data                  # bytes

    @property
    def text(self):
        return self.data.decode("utf-8", "replace")


def _params(header_value):
    """name=value parameters of a header such as Content-Disposition."""
    out = {}
    for m in re.finditer(r';\s*([A-Za-z0-9_*-]+)\s*=\s*("(?:[^"\\]|\\.)*"|[^;]*)', header_value):
        key, value = m.group(1).lower(), m.group(2).strip()
        if value.startswith('"') and value.endswith('"'):
            value = re.sub(r'\\(.)', r'\1', value[1:-1])
        if key.endswith("*"):
            charset, _, rest = value.partition("''")
            value = urllib.parse.unquote(rest, encoding=charset or "utf-8", errors="replace")
            key = key[:-1]
            out[key] = value          # the extended form wins
        else:
            out.setdefault(key, value)
    return out


def is_multipart(request):
    return request.content_type == "multipart/form-data"


async def read_form(request):
    """The parts of a multipart/form-data request in their order, or None."""
    if not is_multipart(request):
        return None
    ctype = request.headers.get("Content-Type", "")
    boundary = _params(";" + ctype.partition(";")[2]).get("boundary")
    if not boundary:
        return None
    body = await request.read()
    delimiter = b"--" + boundary.encode("latin-1")
    parts = []
    chunks = body.split(delimiter)
    for chunk in chunks[1:]:
        if chunk.startswith(b"--"):
            break
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            continue
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            key, _, value = line.partition(":")
            if key:
                headers[key.strip().lower()] = value.strip()
        disposition = _params(";" + headers.get("content-disposition", "").partition(";")[2])
        parts.append(Part(disposition.get("name", ""), disposition.get("filename"),
                          headers.get("content-type"), data))
    return parts


def fields(parts):
    """Plain fields as name -> list of texts, in order."""
    out = {}
    for p in parts or []:
        if p.filename is None:
            out.setdefault(p.name, []).append(p.text)
    return out


def file_part(parts, name="file"):
    for p in parts or []:
        if p.name == name and p.filename is not None:
            return p
    return None
