"""`velmora serve` over real HTTP against the command itself: the same bytes
for the same line, each refusal with its status, and the drain on SIGTERM.

Usage: python3 serve_test.py VELMORA_EXECUTABLE SAMPLES_DIR
Each server listens on a port the system picks; the test waits for its
"listening" line on the server's standard output, never for time to pass.
"""

import glob
import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

VELMORA = sys.argv[1] if len(sys.argv) > 1 else "velmora"
SAMPLES = sys.argv[2] if len(sys.argv) > 2 else "samples"
BODY_LIMIT = 200000


def start_server(*extra, env=None):
    """(process, port) of a server that is taking connections."""
    proc = subprocess.Popen(
        [VELMORA, "serve", "--port", "0", "--jobs", "2", *extra],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    line = proc.stdout.readline().decode()
    assert line.startswith("velmora: listening on http://127.0.0.1:"), line
    return proc, int(line.rsplit(":", 1)[1].strip().rstrip("/"))


def command(*args, data, env=None):
    r = subprocess.run([VELMORA, *args], input=data, capture_output=True, check=False, env=env)
    return r.stdout


def post(port, path, body):
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("POST", path, body=body, headers={"Content-Type": "application/json"})
    res = conn.getresponse()
    data = res.read()
    conn.close()
    return res.status, data


def sample_texts():
    texts = {}
    for path in sorted(glob.glob(os.path.join(SAMPLES, "utf8", "*.txt"))):
        with open(path, encoding="utf-8") as f:
            texts[os.path.basename(path)] = f.read()
    assert texts
    return texts


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc, cls.port = start_server("--body-limit", str(BODY_LIMIT))

    @classmethod
    def tearDownClass(cls):
        cls.proc.send_signal(signal.SIGTERM)
        cls.proc.communicate()
        assert cls.proc.returncode == 0

    def request(self, method, path, body=None, content_type="application/json"):
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        headers = {"Content-Type": content_type} if body is not None else {}
        conn.request(method, path, body=body, headers=headers)
        res = conn.getresponse()
        data = res.read()
        conn.close()
        return res.status, res.getheader("Content-Type"), data

    def test_summaries_match_the_command_byte_for_byte(self):
        cases = [
            {},
            {"sentences": 2},
            {"percent": 30},
            {"id": "a", "struct": [["茶山", 5]], "sentences": 3},
            {"explain": True, "sentences": 4},
            {"mode": "reader", "sentences": 3},
            {"mode": "reader", "explain": True},
        ]
        for name, text in sample_texts().items():
            for options in cases:
                line = json.dumps(dict(options, text=text), ensure_ascii=False).encode()
                args = ["summarize", "--jsonl"]
                if "sentences" in options:
                    args += ["-n", str(options["sentences"])]
                if "percent" in options:
                    args += ["-p", str(options["percent"])]
                if options.get("explain"):
                    args.append("--explain")
                if "mode" in options:
                    args += ["--mode", options["mode"]]
                status, kind, body = self.request("POST", "/v1/summarize", line)
                assert (name, options, status) == (name, options, 200), body
                assert kind == "application/json"
                assert body == command(*args, data=line + b"\n"), (name, options)

    def test_keywords_match_the_command_byte_for_byte(self):
        cases = [{}, {"k": 3}, {"id": "a", "struct": [["量子计算", 3]], "k": 100}]
        for name, text in sample_texts().items():
            for options in cases:
                line = json.dumps(dict(options, text=text), ensure_ascii=False).encode()
                args = ["keywords", "--jsonl"] + (["-k", str(options["k"])] if "k" in options else [])
                status, kind, body = self.request("POST", "/v1/keywords", line)
                assert (name, options, status) == (name, options, 200), body
                assert kind == "application/json"
                assert body == command(*args, data=line + b"\n"), (name, options)

    def test_segment_gives_the_command_s_words(self):
        texts = [
            sample_texts()["news.txt"],
            # Blank tokens and a character GBK lacks: the command keeps both.
            "我们  去 公园😀",
            "今天天气很好。\r\n\n\t去 ",
        ]
        # A delimiter no text holds, so the command's words split back exactly.
        unit = "\x1f"
        for text in texts:
            status, _, body = self.request(
                "POST", "/v1/segment", json.dumps({"id": 7, "text": text}).encode())
            assert status == 200, body
            answer = json.loads(body)
            assert answer["id"] == 7
            lines = command("segment", "--encoding", "utf-8", "-d", unit,
                            data=text.encode()).decode().split("\n")[:-1]
            want = [line.split(unit) if line else [] for line in lines]
            assert answer["lines"] == want, (text, answer["lines"], want)

    def test_refusals(self):
        big = json.dumps({"text": "字" * BODY_LIMIT}).encode()
        cases = [
            # (what, method, path, body, content type, status, words of the error)
            ("malformed JSON", "POST", "/v1/summarize", b'{"text": ', "application/json", 400,
             "invalid JSON"),
            ("not an object", "POST", "/v1/summarize", b'["x"]', "application/json", 400,
             "not a JSON object"),
            ("text not a string", "POST", "/v1/summarize", b'{"text": 5}', "application/json", 400,
             "\"text\""),
            ("sentences as a string", "POST", "/v1/summarize", b'{"text": "x", "sentences": "3"}',
             "application/json", 400, "\"sentences\""),
            ("sentences out of range", "POST", "/v1/summarize", b'{"text": "x", "sentences": 21}',
             "application/json", 400, "1 to 20"),
            ("both sizes", "POST", "/v1/summarize",
             b'{"text": "x", "sentences": 2, "percent": 5}', "application/json", 400, "not both"),
            ("explain not a boolean", "POST", "/v1/summarize", b'{"text": "x", "explain": 1}',
             "application/json", 400, "\"explain\""),
            ("k as a string", "POST", "/v1/keywords", b'{"text": "x", "k": "3"}',
             "application/json", 400, "\"k\""),
            ("k out of range", "POST", "/v1/keywords", b'{"text": "x", "k": 0}',
             "application/json", 400, "1 to 100"),
            ("bad struct", "POST", "/v1/segment", b'{"text": "x", "struct": 3}',
             "application/json", 400, "struct"),
            ("NUL in text", "POST", "/v1/summarize", b'{"text": "a\\u0000b"}', "application/json",
             400, "NUL"),
            ("over the body limit", "POST", "/v1/summarize", big, "application/json", 413,
             "--body-limit"),
            ("plain text", "POST", "/v1/summarize", b'{"text": "x"}', "text/plain", 415,
             "Content-Type"),
            ("no such path", "GET", "/v2/summarize", None, None, 404, "no such"),
        ]
        for what, method, path, body, kind, want, words in cases:
            status, got_kind, data = self.request(method, path, body, kind)
            assert (what, status) == (what, want), data
            assert got_kind == "application/json", what
            error = json.loads(data)["error"]
            assert words in error, (what, error)

    def test_health_version_and_page(self):
        status, _, body = self.request("GET", "/healthz")
        assert (status, json.loads(body)) == (200, {"status": "ok"})
        status, _, body = self.request("GET", "/version")
        version = command("--version", data=b"").decode().split()[1]
        assert (status, json.loads(body)) == (200, {"velmora": version})
        status, kind, body = self.request("GET", "/")
        assert status == 200 and kind.startswith("text/html")
        # Self-contained: nothing fetched from anywhere else.
        assert b'id="summarize"' in body and b"http" not in body


class KeywordTableMissingTest(unittest.TestCase):
    def test_keywords_are_the_server_s_fault(self):
        # A dictionary folder with the dictionary but no keyword table.
        with tempfile.TemporaryDirectory() as folder:
            system = os.path.join(os.path.dirname(os.path.abspath(VELMORA)), "system")
            os.symlink(os.path.join(system, "nlpe.dict"), os.path.join(folder, "nlpe.dict"))
            env = dict(os.environ, VELMORA_DICT_DIR=folder)
            proc, port = start_server(env=env)
            try:
                line = json.dumps({"id": 3, "text": sample_texts()["news.txt"]},
                                  ensure_ascii=False).encode()
                status, body = post(port, "/v1/keywords", line)
                assert status == 500, body
                # The command's error line, the request named as such.
                want = json.loads(command("keywords", "--jsonl", data=line + b"\n", env=env))
                assert want["source"] == "-:1", want
                assert json.loads(body) == dict(want, source="request"), body
                # Summaries need no keyword table.
                status, body = post(port, "/v1/summarize", line)
                assert status == 200, body
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.communicate()
            assert proc.returncode == 0


class DrainTest(unittest.TestCase):
    def test_sigterm_finishes_the_request_in_flight(self):
        proc, port = start_server()
        text = sample_texts()["news.txt"]
        line = json.dumps({"text": text}, ensure_ascii=False).encode()
        with socket.create_connection(("127.0.0.1", port)) as conn:
            # "100 Continue" tells that the server has read the request's
            # head and now waits for its body: the request is in flight.
            conn.sendall(b"POST /v1/summarize HTTP/1.1\r\nHost: x\r\n"
                         b"Content-Type: application/json\r\nExpect: 100-continue\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(line))
            reply = b""
            while b"\r\n\r\n" not in reply:
                reply += conn.recv(4096)
            assert reply.startswith(b"HTTP/1.1 100"), reply
            proc.send_signal(signal.SIGTERM)
            conn.sendall(line)
            reply = b""
            while True:
                piece = conn.recv(65536)
                if not piece:
                    break
                reply += piece
                head, _, body = reply.partition(b"\r\n\r\n")
                length = [h for h in head.split(b"\r\n") if h.lower().startswith(b"content-length:")]
                if length and len(body) >= int(length[0].split(b":")[1]):
                    break
        assert reply.startswith(b"HTTP/1.1 200"), reply
        assert reply.partition(b"\r\n\r\n")[2] == command("summarize", "--jsonl", data=line + b"\n")
        proc.communicate()
        assert proc.returncode == 0


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
