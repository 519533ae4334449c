// In-memory data of the back end, created afresh at every start: accounts of the identity provider,
// companies, roles, memberships and notifications. Tests read and replace it through the control paths.
import { EventEmitter } from 'node:events';
import { randomUUID } from 'node:crypto';
import { TAMSIRA_CATEGORIES } from './tamsira_categories.js';

// Test accounts. Alice owns the seeded company, Bob is a member with the "Cashier" role, Carol has no
// company and no "name" claim (only "preferred_username").
export const TEST_ACCOUNTS = [
  {
    sub: 'user-alice', username: 'alice', password: 'alice-password', email: 'alice@kordavel.test',
    given_name: 'Alice', family_name: 'Amrani', name: 'Alice Amrani',
  },
  {
    sub: 'user-bob', username: 'bob', password: 'bob-password', email: 'bob@kordavel.test',
    given_name: 'Bob', family_name: 'Benali', name: 'Bob Benali',
  },
  {
    sub: 'user-carol', username: 'carol', password: 'carol-password', email: 'carol@kordavel.test',
  },
];

// The 20 permission keys that a role may hold.
export const PERMISSION_KEYS = [
  'view_dashboard', 'view_orders', 'manage_orders', 'view_invoices', 'manage_invoices', 'view_tickets',
  'manage_tickets', 'view_products', 'manage_products', 'view_partners', 'manage_partners', 'view_stock',
  'manage_stock', 'view_coupons', 'manage_coupons', 'view_accounting', 'manage_accounting', 'view_payments',
  'manage_payments', 'manage_company_settings',
];

const COMPANY_DEFAULTS = {
  code: null,
  company_name: null,
  nif: null,
  nis: null,
  rc: null,
  art: null,
  phone: null,
  email: null,
  website: null,
  activity_category: null,
  currency_symbol: 'DZD',
  tax_regime: null,
  ifu_activity: null,
  ifu_threshold: null,
  ifu_minimum_tax: null,
  stamp_duty: null,
  default_address_id: null,
  tamsira_delivery_fee: '0',
  tamsira_free_delivery_from: null,
  tamsira_accepts_card: true,
  tamsira_accepts_cash_on_delivery: true,
  tamsira_store_disabled: false,
  tamsira_store_disabled_reason: null,
  data_epoch: 1,
};

function clone(value) {
  return JSON.parse(JSON.stringify(value));
}

export class State extends EventEmitter {
  constructor() {
    super();
    this.replace(State.seed());
  }

  static seed() {
    const created = (minutesAgo) => new Date(Date.UTC(2026, 0, 15, 10, 0, 0) - minutesAgo * 60000).toISOString();
    return {
      accounts: clone(TEST_ACCOUNTS),
      companies: [{ ...COMPANY_DEFAULTS, id: 1, code: 'C0001', company_name: 'Atlas Commerce' }],
      roles: [{ id: 1, company_id: 1, name: 'Cashier', permissions: ['view_tickets', 'manage_tickets'] }],
      memberships: [
        { id: 1, user_id: 'user-alice', company_id: 1, role: 'owner', role_id: null },
        { id: 2, user_id: 'user-bob', company_id: 1, role: 'member', role_id: 1 },
      ],
      notifications: [
        {
          id: 1, company_id: 1, type: 'tamsira_order_new', title: 'New order', body: 'Order 42 on Tamsira',
          data: { order_id: '42' }, read_at: null, created_at: created(0),
        },
        {
          id: 2, company_id: 1, type: 'seller_payment_requested', title: 'Payment requested',
          body: 'A payment is due', data: { seller_payment_id: 7, seller_payment_code: 'PAY-7' },
          read_at: null, created_at: created(30),
        },
        {
          id: 3, company_id: 1, type: 'info', title: 'Welcome', body: 'Welcome to Kordavel', data: null,
          read_at: created(50), created_at: created(60),
        },
      ],
      devices: [],
      tamsira_categories: TAMSIRA_CATEGORIES,
    };
  }

  // Replaces the whole data set (missing lists become empty, accounts keep the test accounts).
  replace(data) {
    this.accounts = clone(data.accounts ?? TEST_ACCOUNTS);
    this.companies = clone(data.companies ?? []).map((c) => ({ ...COMPANY_DEFAULTS, ...c }));
    this.roles = clone(data.roles ?? []);
    this.memberships = clone(data.memberships ?? []);
    this.notifications = clone(data.notifications ?? []);
    this.devices = clone(data.devices ?? []);
    this.tamsira_categories = clone(data.tamsira_categories ?? []);
  }

  snapshot() {
    return clone({
      accounts: this.accounts.map(({ password, ...rest }) => rest),
      companies: this.companies,
      roles: this.roles,
      memberships: this.memberships,
      notifications: this.notifications,
      devices: this.devices,
      tamsira_categories: this.tamsira_categories,
    });
  }

  // The whole data set, passwords included, for a restart (--data-file); read back with replace().
  dump() {
    return clone({
      accounts: this.accounts,
      companies: this.companies,
      roles: this.roles,
      memberships: this.memberships,
      notifications: this.notifications,
      devices: this.devices,
      tamsira_categories: this.tamsira_categories,
    });
  }

  nextId(list) {
    return list.reduce((max, item) => Math.max(max, Number(item.id) || 0), 0) + 1;
  }

  // Accounts
  accountBySub(sub) {
    return this.accounts.find((a) => a.sub === sub);
  }

  accountByLogin(login) {
    const wanted = String(login ?? '').trim().toLowerCase();
    if (!wanted) return undefined;
    return this.accounts.find((a) => a.username.toLowerCase() === wanted || a.email?.toLowerCase() === wanted);
  }

  accountByEmail(email) {
    const wanted = String(email ?? '').trim().toLowerCase();
    return this.accounts.find((a) => a.email?.toLowerCase() === wanted);
  }

  accountByUsername(username) {
    const wanted = String(username ?? '').trim().toLowerCase();
    return this.accounts.find((a) => a.username.toLowerCase() === wanted);
  }

  addAccount({ username, email, password, first_name: givenName, last_name: familyName }) {
    const account = { sub: `user-${randomUUID()}`, username, password, email };
    if (givenName) account.given_name = givenName;
    if (familyName) account.family_name = familyName;
    const name = [givenName, familyName].filter(Boolean).join(' ');
    if (name) account.name = name;
    this.accounts.push(account);
    return account;
  }

  // Companies
  company(id) {
    return this.companies.find((c) => c.id === id);
  }

  addCompany(fields) {
    const id = this.nextId(this.companies);
    const company = { ...COMPANY_DEFAULTS, ...fields, id, code: `C${String(id).padStart(4, '0')}` };
    this.companies.push(company);
    return company;
  }

  membershipOf(companyId, sub) {
    return this.memberships.find((m) => m.company_id === companyId && m.user_id === sub);
  }

  addMembership(companyId, sub, role, roleId = null) {
    const membership = { id: this.nextId(this.memberships), user_id: sub, company_id: companyId, role, role_id: roleId };
    this.memberships.push(membership);
    return membership;
  }

  // A membership as the back end sends it, with the member's user name and e-mail address.
  membershipJson(m) {
    const account = this.accountBySub(m.user_id);
    return {
      id: m.id,
      user_id: m.user_id,
      company_id: m.company_id,
      role: m.role,
      role_id: m.role_id ?? null,
      username: account?.username ?? null,
      email: account?.email ?? null,
    };
  }

  // Notifications
  addNotification(fields) {
    const notification = {
      id: this.nextId(this.notifications),
      type: '',
      title: '',
      body: '',
      data: null,
      read_at: null,
      created_at: new Date().toISOString(),
      ...fields,
    };
    this.notifications.push(notification);
    this.emit('notification', notification);
    return notification;
  }

  // Asked by the owner: the company's data goes back to empty under a new epoch.
  resetCompany(company) {
    company.data_epoch = (company.data_epoch ?? 1) + 1;
    this.emit('company-reset', company);
  }
}
