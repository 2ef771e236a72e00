"""The mail library judged by Python's email package (policy default):
oracle.py MESSAGE OURS [stale-boundaries], OURS holding what the library made of MESSAGE:
view.txt (the decoded view), quote.txt (a reply's quoted text),
attachments.tsv (number, name, type, size a line) and files/N (what
WriteAttachment wrote for attachment N). Prints one line per disagreement;
prints nothing when there is none.

  attachments  every part iter_attachments() yields (a yielded multipart:
               its own iter_attachments(), recursively) is among ours with
               the same bytes (SHA-256 of get_payload(decode=True)), and with
               Python's file name when that is a safe one; a message/rfc822
               part: ours, parsed again by Python, has the same Subject and
               the same leaf payloads; message/delivery-status: the same
               field groups
  text         the words of get_body(preferencelist=('plain', 'html'))
               (HTML stripped to its words; uuencoded blocks left out) stand
               in our view in the same order, and in the quote as far as the
               quote goes
  raw MIME     no base64 line and no boundary line of the message in the
               view or the quote, unless Python's text has it too; with
               stale-boundaries the boundary lines are not checked (a message
               whose text holds the boundaries of multiparts already closed:
               RFC 2046 and GMime read them as text, Python ends parts there)
"""
import email
import email.policy
import hashlib
import html.parser
import os
import re
import sys

message_path, ours = sys.argv[1], sys.argv[2]
stale_boundaries = sys.argv[3:] == ["stale-boundaries"]
problems = []


def problem(text):
    problems.append(text)


def sha(data):
    return hashlib.sha256(data or b"").hexdigest()


with open(message_path, "rb") as f:
    raw = f.read()
msg = email.message_from_bytes(raw, policy=email.policy.default)


def read_ours(name):
    with open(os.path.join(ours, name), "rb") as f:
        return f.read()


view = read_ours("view.txt").decode("utf-8")
quote = read_ours("quote.txt").decode("utf-8")
attachments = []
for line in read_ours("attachments.tsv").decode("utf-8").splitlines():
    number, name, type_, size = line.split("\t")
    data = read_ours(os.path.join("files", number))
    attachments.append({"number": int(number), "name": name, "type": type_, "data": data})
    if len(data) != int(size):
        problem("attachment %s: size %s but %d bytes written" % (number, size, len(data)))


def safe(name):
    return (name and "/" not in name and "\\" not in name and
            not any(ord(c) < 32 or 0x7f <= ord(c) <= 0x9f for c in name) and
            name.strip(". ") == name and len(name.encode("utf-8")) <= 255)


def leaves(message):
    found = []
    for part in message.walk():
        if not part.is_multipart():
            found.append(sha(part.get_payload(decode=True)))
    return sorted(found)


def status_groups(data):
    groups = []
    for block in re.split(rb"\r?\n(?:[ \t]*\r?\n)+", data.strip()):
        fields = email.message_from_bytes(block + b"\n\n", policy=email.policy.compat32)
        groups.append([(k.lower(), " ".join(str(v).split())) for k, v in fields.items()])
    return groups


def check_attachment(part):
    type_ = part.get_content_type()
    if part.is_multipart():
        for inner in part.iter_attachments():
            check_attachment(inner)
        return
    name = part.get_filename()
    if type_ == "message/rfc822" or type_ == "message/global":
        inner = part.get_payload(0)
        want = (str(inner.get("subject", "")), leaves(inner))
        for a in attachments:
            mine = email.message_from_bytes(a["data"], policy=email.policy.default)
            if (str(mine.get("subject", "")), leaves(mine)) == want:
                return
        problem("%s part (Subject %r) missing among ours" % (type_, want[0]))
        return
    if type_ == "message/delivery-status":
        want = [[(k.lower(), " ".join(str(v).split())) for k, v in g.items()]
                for g in part.get_payload()]
        if not any(status_groups(a["data"]) == want for a in attachments):
            problem("delivery status part missing among ours")
        return
    data = part.get_payload(decode=True)
    matches = [a for a in attachments if a["data"] == (data or b"")]
    if not matches:
        problem("attachment %r (%s, %d bytes, sha256 %s) missing among ours" %
                (name, type_, len(data or b""), sha(data)[:16]))
    elif name and safe(name) and not any(a["name"] == name for a in matches):
        problem("attachment %r is ours as %r" % (name, [a["name"] for a in matches]))


if msg.is_multipart():
    for part in msg.iter_attachments():
        check_attachment(part)


class Words(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.hidden = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "head", "title"):
            self.hidden += 1
        self.text.append(" ")

    def handle_endtag(self, tag):
        if tag in ("script", "style", "head", "title") and self.hidden:
            self.hidden -= 1
        self.text.append(" ")

    def handle_data(self, data):
        if not self.hidden:
            self.text.append(data)


def body_text():
    body = msg.get_body(preferencelist=("plain", "html"))
    if body is None:
        return None
    try:
        text = body.get_content()
    except Exception:
        text = (body.get_payload(decode=True) or b"").decode("utf-8", "replace")
    if not isinstance(text, str):
        return None
    if body.get_content_type() == "text/html":
        words = Words()
        words.feed(text)
        words.close()
        return "".join(words.text)
    return re.sub(r"(?ms)^begin [0-7]{3,4} [^\n]*\n.*?^end$", " ", text)


def view_text(view):
    # The text between the frame and the attachment list.
    rule = "=" * 42 + "\n"
    start = view.find(rule, len(rule)) + len(rule)
    end = view.rfind("\n" + "-" * 42 + "\n")
    return view[start:end if end > start else len(view)]


def check_words(text, where, limit=None):
    ours = "".join(re.findall(r"\w+", where_text[where]))
    at = 0
    total = 0
    for word in re.findall(r"\w+", text):
        total += len(word) + 1
        if limit is not None and total > limit:
            return
        found = ours.find(word, at)
        if found < 0:
            problem("%s: the word %r (after %r) is not where Python's text has it" %
                    (where, word, ours[max(0, at - 30):at]))
            return
        at = found + len(word)


def check_raw_lines(text, where):
    allowed = set((text or "").splitlines())
    boundaries = set()
    for part in msg.walk():
        b = part.get_boundary()
        if b:
            boundaries.update(("--" + b, "--" + b + "--"))
    for line in where_text[where].splitlines():
        line = line[2:] if where == "quote" and line.startswith("> ") else line
        if line in allowed:
            continue
        if re.fullmatch(r"[A-Za-z0-9+/]{60,}={0,2}", line):
            problem("%s: a base64 line: %r" % (where, line[:40]))
        if line.strip() in boundaries and not stale_boundaries:
            problem("%s: a boundary line: %r" % (where, line))


where_text = {"view": view_text(view), "quote": quote}
text = body_text()
if text is not None:
    check_words(text, "view")
    check_words(text, "quote", limit=20000)
for where in ("view", "quote"):
    check_raw_lines(text, where)

for p in problems:
    print(p)
