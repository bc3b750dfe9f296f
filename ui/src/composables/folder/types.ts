export type { FileMetadata } from '../../bridge/host'

export type SortKey = 'name' | 'modified' | 'created' | 'captured' | 'size'
export type SortOrder = 'asc' | 'desc'
export const sortKeys: readonly SortKey[] = ['name', 'modified', 'created', 'captured', 'size']
