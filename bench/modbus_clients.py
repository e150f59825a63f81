#!/usr/bin/env python3
"""How long a PLC waits for its registers from `vk-divor monitor` while other
Modbus clients idle or send their requests a byte at a time.

The monitor runs against vk-sim (paced at 115200 baud) with its Modbus TCP
server on a loopback port. A PLC polls the ten input registers over one
connection (round trip per poll: median and longest), then `mbpoll -1` reads
them as many times (each run a new connection, its time limit 1 s): first
alone, then beside IDLE connections that never send a byte and DRIPPING
clients that send a valid request one byte every 190 ms, again and again.

    bench/modbus_clients.py [--polls N] [--idle N] [--dripping N] [--build DIR]
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REQUEST = bytes.fromhex("00070000000601040000000a")  # read input registers 0..9
REPLY_SIZE = 29
DRIP_S = 0.19


def wait_for_port(port, limit_s=20):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def plc_polls(port, polls):
    times = []
    failed = 0
    with socket.create_connection(("127.0.0.1", port), timeout=5) as plc:
        for _ in range(polls):
            start = time.perf_counter()
            try:
                plc.sendall(REQUEST)
                got = b""
                while len(got) < REPLY_SIZE:
                    chunk = plc.recv(64)
                    if not chunk:
                        raise OSError("closed")
                    got += chunk
                times.append(1000 * (time.perf_counter() - start))
            except OSError:
                failed += 1
                break
            time.sleep(0.05)
    return times, failed


def mbpoll_reads(port, polls):
    good = 0
    for _ in range(polls):
        run = subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-t", "3", "-r", "1",
                              "-c", "10", "-1", "127.0.0.1"], capture_output=True, text=True)
        good += sum(1 for line in run.stdout.splitlines() if line.startswith("[")) == 10
    return good


def drip(port, stop, answers, index):
    with socket.create_connection(("127.0.0.1", port)) as client:
        client.setblocking(False)
        sent = 0
        received = 0
        while not stop.is_set():
            position = sent % len(REQUEST)
            try:
                sent += client.send(REQUEST[position:position + 1])
                received += len(client.recv(256))
            except BlockingIOError:
                pass
            except OSError:
                return
            answers[index] = received // REPLY_SIZE
            time.sleep(DRIP_S)


def report(label, port, polls):
    times, failed = plc_polls(port, polls)
    if times:
        print(f"{label}: PLC round trip median {statistics.median(times):.2f} ms, "
              f"longest {max(times):.2f} ms over {len(times)} polls"
              + (f", then the connection failed" if failed else ""))
    else:
        print(f"{label}: PLC got no answer")
    print(f"{label}: mbpoll -1 read all ten registers {mbpoll_reads(port, polls)} of {polls} times")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--polls", type=int, default=50)
    parser.add_argument("--idle", type=int, default=20)
    parser.add_argument("--dripping", type=int, default=3)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    port = int(os.environ.get("VK_BENCH_PORT", "18960"))
    modbus_port = port + 1
    with tempfile.TemporaryDirectory(dir=os.environ.get("VK_BENCH_DIR", "/var/tmp")) as work:
        config = os.path.join(work, "monitor.ini")
        with open(config, "w") as ini:
            ini.write(f'[SENSOR]\nTCP = "127.0.0.1:{port}"\n[DATA FILES]\n'
                      f'FOLDER = "{work}/data"\n[MODBUS]\nPORT = {modbus_port}\n')
        sim = subprocess.Popen([f"{args.build}/sim/vk-sim", "--tcp-port", str(port),
                                "--baud-limit", "115200"], stdout=subprocess.DEVNULL)
        monitor = subprocess.Popen([f"{args.build}/vk-divor", "monitor", "--config", config],
                                   stderr=open(os.path.join(work, "monitor.log"), "w"))
        try:
            if not wait_for_port(modbus_port):
                sys.exit("the monitor's Modbus server did not come up")
            report("alone", modbus_port, args.polls)
            idle = [socket.create_connection(("127.0.0.1", modbus_port))
                    for _ in range(args.idle)]
            stop = threading.Event()
            answers = [0] * args.dripping
            drippers = [threading.Thread(target=drip, args=(modbus_port, stop, answers, i))
                        for i in range(args.dripping)]
            for thread in drippers:
                thread.start()
            time.sleep(2 * DRIP_S)
            report(f"beside {args.idle} idle and {args.dripping} dripping", modbus_port,
                   args.polls)
            stop.set()
            for thread in drippers:
                thread.join()
            print(f"answers the dripping clients got meanwhile: {answers}")
            for connection in idle:
                connection.close()
        finally:
            monitor.terminate()
            monitor.wait()
            sim.terminate()
            sim.wait()


if __name__ == "__main__":
    main()
