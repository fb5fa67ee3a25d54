"""64 clients at once, 1000 requests each (ping, status, config.get and now
and then a config.set), sent in bursts: every request is answered, in order,
with a reply that parses as JSON. Usage: load_test.py GLYPHSAFE [REQUESTS]"""
import sys
import threading
import unittest

from gsclient import Server

EXE = None
CLIENTS = 64
REQUESTS = 1000
BURST = 25
KINDS = ['{"cmd":"ping","id":%d}\n', '{"cmd":"status","id":%d}\n', '{"cmd":"config.get","id":%d}\n']
SETTING = '{"cmd":"config.set","id":%d,"redundancy":%d}\n'


class Load(unittest.TestCase):
    def test_every_request_of_every_client_is_answered_in_order(self):
        server = Server(EXE)
        faults = []
        try:
            barrier = threading.Barrier(CLIENTS)

            def run(number):
                try:
                    with server.connect(timeout=120) as client:
                        barrier.wait()
                        for start in range(0, REQUESTS, BURST):
                            ids = range(start, min(start + BURST, REQUESTS))
                            lines = [SETTING % (i, 2 + i % 9) if i % 97 == 0 else KINDS[i % 3] % i for i in ids]
                            client.send("".join(lines).encode())
                            for i in ids:
                                reply = client.reply()
                                if reply.get("id") != i:
                                    faults.append("client %d: expected id %d, got %r" % (number, i, reply))
                                    return
                except Exception as e:  # noqa: BLE001 - reported as a fault of this client
                    faults.append("client %d: %r" % (number, e))

            threads = [threading.Thread(target=run, args=(n,)) for n in range(CLIENTS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            with server.connect() as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            server.close()
        self.assertEqual(faults, [])


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    if len(sys.argv) > 1 and sys.argv[1].isdigit():
        REQUESTS = int(sys.argv.pop(1))
    unittest.main(verbosity=1)
