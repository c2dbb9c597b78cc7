#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The far side of the Win32 backend's tests under Wine.

Holds the master ends of pseudo-terminals that Wine knows as COM ports, and runs the given command
(the test program under Wine) with RADIOTOOL_STATION=<host>:<port> in its environment. COM1 ... COMN
(--ports N, 2 unless given) start plugged. The test asks
the station over that TCP connection, one line per request:

    plug N            a fresh pseudo-terminal behind COMN (raw, like a serial device); the old one hangs up
    unplug N          nothing behind COMN: the old one hangs up and its link goes (Wine keeps the name, and
                      opens it as no serial device)
    file N            an empty plain file behind COMN instead: Wine holds an open to its share mode on files
                      only, so a port another open holds is busy there as on Windows
    radio N ARGS..    the simulated radio behind COMN instead: radiotool-sim of this machine (--sim PATH)
                      with the options ARGS, on a pseudo-terminal of its own; it ends at the next plug,
                      radio or hangup of COMN
    attrs N           the line settings the program left on COMN: speed=.. csize=.. cstopb=.. crtscts=.. ixoff=.. ..
    setattrs N k=v..  changes ixoff / vstart on COMN, as another program would have left the device
    send N HEX        puts bytes on COMN's input
    recv N COUNT MS   what the program wrote to COMN: waits until COUNT bytes came or MS passed
    hangup N          closes the master: the device behind COMN is gone

Each answer is one line: "ok ..." or "error ...".

COMN reaches the pseudo-terminal through two links: the Wine prefix maps COMN to <WINEPREFIX>/ports/comN
(registry key HKLM\\Software\\Wine\\Ports, set up by scripts/windows/wine-prefix.sh), and the station
points that link at the slave of the current pseudo-terminal.
"""
import os
import select
import socket
import subprocess
import sys
import termios
import threading
import time
import tty

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios)
          if name.startswith('B') and name[1:].isdigit()}


class Line:
    def __init__(self, link):
        self.link = link
        self.master = None
        self.sim = None

    def plug(self):
        self.hangup()
        master, slave = os.openpty()
        tty.setraw(master)  # the slave starts raw: no echo, no CR/LF changes, no XON/XOFF
        path = os.ttyname(slave)
        os.close(slave)
        os.set_blocking(master, False)
        tmp = self.link + '.new'
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(path, tmp)
        os.replace(tmp, self.link)
        self.master = master
        return path

    def radio(self, sim, args):
        self.hangup()
        # The radio links the name to its pseudo-terminal and says which it is once it answers there.
        self.sim = subprocess.Popen([sim, '--link', self.link] + args, stdout=subprocess.PIPE, text=True)
        path = self.sim.stdout.readline().strip()
        if not path:
            self.hangup()
            raise OSError('radiotool-sim did not start')
        return path

    def unplug(self):
        self.hangup()
        for path in (self.link, self.link + '.file'):
            if os.path.lexists(path):
                os.unlink(path)

    def file(self):
        self.hangup()
        path = self.link + '.file'
        open(path, 'wb').close()
        tmp = self.link + '.new'
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(path, tmp)
        os.replace(tmp, self.link)
        return path

    def hangup(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None
        if self.sim is not None:
            self.sim.terminate()
            self.sim.wait()
            self.sim = None

    def attrs(self):
        # On Linux the master reads the attributes the slave's user set.
        iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(self.master)
        size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
        return ('speed=%d ispeed=%d csize=%d cstopb=%d parenb=%d crtscts=%d ixon=%d ixoff=%d vstart=%d vstop=%d' %
                (SPEEDS.get(ospeed, 0), SPEEDS.get(ispeed, 0), size, int(bool(cflag & termios.CSTOPB)),
                 int(bool(cflag & termios.PARENB)), int(bool(cflag & termios.CRTSCTS)), int(bool(iflag & termios.IXON)),
                 int(bool(iflag & termios.IXOFF)), cc[termios.VSTART][0], cc[termios.VSTOP][0]))

    def setattrs(self, pairs):
        attrs = termios.tcgetattr(self.master)
        for key, value in pairs.items():
            if key == 'ixoff':
                attrs[0] = attrs[0] | termios.IXOFF if int(value) else attrs[0] & ~termios.IXOFF
            elif key == 'vstart':
                attrs[6][termios.VSTART] = bytes([int(value)])
            else:
                raise ValueError('unknown attribute ' + key)
        termios.tcsetattr(self.master, termios.TCSANOW, attrs)

    def send(self, data):
        end = time.monotonic() + 2
        while data:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                if time.monotonic() > end:
                    raise
                select.select([], [self.master], [], 0.05)

    def recv(self, count, ms):
        got = b''
        end = time.monotonic() + ms / 1000
        while len(got) < count:
            left = end - time.monotonic()
            if left <= 0:
                break
            select.select([self.master], [], [], min(left, 0.05))
            try:
                got += os.read(self.master, count - len(got))
            except BlockingIOError:
                pass
            except OSError:  # EIO: the slave is not open right now
                time.sleep(0.01)
        return got


def serve(conn, lines, ports_dir, sim):
    reader = conn.makefile('r', encoding='ascii', newline='\n')
    for request in reader:
        words = request.split()
        if not words:
            continue
        try:
            number = int(words[1])
            if number not in lines and 1 <= number <= 255:
                lines[number] = Line(os.path.join(ports_dir, 'com%d' % number))
            line = lines[number]
            if words[0] == 'plug':
                answer = 'ok ' + line.plug()
            elif words[0] == 'unplug':
                line.unplug()
                answer = 'ok'
            elif words[0] == 'file':
                answer = 'ok ' + line.file()
            elif words[0] == 'radio':
                if not sim:
                    raise ValueError('no --sim given')
                answer = 'ok ' + line.radio(sim, words[2:])
            elif words[0] == 'attrs':
                answer = 'ok ' + line.attrs()
            elif words[0] == 'setattrs':
                line.setattrs(dict(w.split('=', 1) for w in words[2:]))
                answer = 'ok'
            elif words[0] == 'send':
                line.send(bytes.fromhex(words[2] if len(words) > 2 else ''))
                answer = 'ok'
            elif words[0] == 'recv':
                answer = ('ok ' + line.recv(int(words[2]), int(words[3])).hex()).rstrip()
            elif words[0] == 'hangup':
                line.hangup()
                answer = 'ok'
            else:
                answer = 'error unknown request ' + words[0]
        except (IndexError, KeyError, ValueError, OSError) as e:
            answer = 'error %s' % e
        conn.sendall((answer + '\n').encode('ascii'))


def main():
    if '--' not in sys.argv:
        sys.exit('usage: wine_com_station.py [--ports N] [--sim PATH] -- command...')
    split = sys.argv.index('--')
    options, command = sys.argv[1:split], sys.argv[split + 1:]
    count = int(options[options.index('--ports') + 1]) if '--ports' in options else 2
    sim = options[options.index('--sim') + 1] if '--sim' in options else None
    ports_dir = os.path.join(os.environ['WINEPREFIX'], 'ports')
    os.makedirs(ports_dir, exist_ok=True)
    lines = {n: Line(os.path.join(ports_dir, 'com%d' % n)) for n in range(1, count + 1)}
    for line in lines.values():
        line.plug()

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(('127.0.0.1', 0))
    server.listen(4)

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn, lines, ports_dir, sim), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    env = dict(os.environ, RADIOTOOL_STATION='127.0.0.1:%d' % server.getsockname()[1])
    status = subprocess.call(command, env=env)
    server.close()
    for line in list(lines.values()):
        line.unplug()
    sys.exit(status)


if __name__ == '__main__':
    main()
