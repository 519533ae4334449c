// Command-line options of the peer. Every option has a default so that `node server.js` alone works.
const DEFAULTS = {
  port: 0,
  accessTokenTtl: 3600,
  idTokenTtl: 3600,
  refreshTokenTtl: 14 * 24 * 3600,
  pingInterval: 25000,
  pingTimeout: 20000,
  watchStdin: true,
};

const USAGE = `usage: node server.js [--port N] [--access-token-ttl S] [--id-token-ttl S]
                      [--refresh-token-ttl S] [--ping-interval MS] [--ping-timeout MS] [--no-stdin]
                      [--payment-form-base URL] [--data-file PATH]`;

function seconds(name, text) {
  const value = Number(text);
  if (!Number.isInteger(value) || value <= 0) throw new Error(`${name} needs a whole number of seconds`);
  return value;
}

function milliseconds(name, text) {
  const value = Number(text);
  if (!Number.isInteger(value) || value <= 0) throw new Error(`${name} needs a whole number of milliseconds`);
  return value;
}

export function parseOptions(argv) {
  const options = { ...DEFAULTS };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      i += 1;
      return argv[i];
    };
    switch (arg) {
      case '--port': {
        const port = Number(next());
        if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('--port needs 0..65535');
        options.port = port;
        break;
      }
      case '--access-token-ttl': options.accessTokenTtl = seconds(arg, next()); break;
      case '--id-token-ttl': options.idTokenTtl = seconds(arg, next()); break;
      case '--refresh-token-ttl': options.refreshTokenTtl = seconds(arg, next()); break;
      case '--ping-interval': options.pingInterval = milliseconds(arg, next()); break;
      case '--ping-timeout': options.pingTimeout = milliseconds(arg, next()); break;
      case '--no-stdin': options.watchStdin = false; break;
      case '--payment-form-base': options.paymentFormBase = next(); break;
      case '--data-file': options.dataFile = next(); break;
      case '--help': case '-h': throw new Error(USAGE);
      default: throw new Error(`unknown option ${arg}\n${USAGE}`);
    }
  }
  return options;
}
